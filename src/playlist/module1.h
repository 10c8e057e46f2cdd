#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CommonDialog;
class ListView;
class MediaPlayer;
class PlaylistModel;
class QWidget;

// The program's one play list, shared by the main window and the editor.
namespace Module1 {

// List views address rows with 16-bit signed indexes, so the list stops here.
inline constexpr int maxEntries = 32767;

// Full paths of the entries. Holds no element until the first command sizes
// it; the empty list is one empty element.
extern QStringList listfiles;
// Whether addfile appends (true) or starts the list afresh (false).
extern bool haslist;
// Entry last started by the advance or a double-click; -1 is before the first.
extern qint16 curindex;

void addfile(const QString &path);
void refreshview(const QString &word);
void listcmd(const QString &word);
// Asks for one media file and makes it the whole list and the player's file.
void openfile();
// The path of the file chosen in the editor: the folder the file list shows
// (the folder list's, except after a search), a separator unless that folder
// already ends with one, the file list's name.
QString getpath();

// How the store reaches the windows. The windows fill this in.
struct Links {
    PlaylistModel *rows = nullptr;          // rows of listMain and the editor's List
    std::function<ListView *()> editorList; // the editor's List; creates the editor's state
    std::function<QString()> listName;      // the editor's txtListName
    std::function<QString()> folderPath;    // the editor's File1.Path
    std::function<QString()> fileName;      // the editor's File1.FileName
    MediaPlayer *player = nullptr;          // MediaPlayer1
    CommonDialog *dialog = nullptr;         // CommonDialog1
    QWidget *window = nullptr;              // parent of message boxes
};
Links &links();

// Back to the start state: unsized, haslist false, curindex 0, no links.
void reset();

// The play-list filter of the open and save dialogs.
QString listFilter();

// The bytes "Save" writes for the current list, and the entries a file's
// bytes hold (at most maxEntries).
QByteArray listFileBytes(const QStringList &entries);
QStringList parseListFile(const QByteArray &bytes);

} // namespace Module1
