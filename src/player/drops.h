#pragma once

#include <QString>
#include <QStringList>

class FrmMain;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;

// Files dropped from a file manager onto the main window or the editor: media
// files and the media directly inside dropped folders are appended to the
// play list; a single play-list file opens as a play list.
namespace drops {

// Extensions (lower case, no dot) that count as media.
const QStringList &mediaExtensions();
bool isMedia(const QString &path);

struct Dropped {
    QStringList media;  // full paths, in the order they are added
    QString listFile;   // the one play-list file dropped alone
    QString unanswered; // the first item that did not answer in time
};
// What a drop carries; folders are read here, non-file URLs left out. Read
// off the window thread, within the folder time limit for the whole drop.
Dropped read(const QMimeData *data);

// The windows' handlers delegate here.
void dragEnter(QDragEnterEvent *event);
void drop(FrmMain *main, QDropEvent *event);

// Opens a play-list file by name, with the main window's open-list steps, as
// if it had been chosen in the open dialog. False when it cannot be read.
bool openListFile(FrmMain *main, const QString &path);

} // namespace drops
