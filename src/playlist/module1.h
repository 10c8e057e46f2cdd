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
// A cancelled dialog opens the file chosen here last, if the dialog still
// holds its name; otherwise nothing changes.
void openfile();

// What the last openfile, "Open" or "Save" came to. The callers name the list
// or start playing only after Done: the dialog's FileName cannot tell, as a
// cancel leaves it naming whatever was chosen last, for any purpose, and a
// file that could not be read or written is named there all the same.
enum class Outcome { Done, Cancelled, Failed };
Outcome lastoutcome();
// "Open" without its dialog: replaces the list by the entries of the named
// file, or tells the user why it cannot and changes nothing.
Outcome readlist(const QString &name);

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

// Longest record "Open" takes, in bytes. Paths stop at 4,096 bytes on Linux;
// the longest Windows path, 32,767 UTF-16 units, fits when its characters take
// one byte each. A longer run without a carriage return is no play list.
inline constexpr qsizetype maxRecordBytes = 32 * 1024;
// Largest file "Open" reads before its last record allowed: maxEntries paths
// of 2 KiB each on average, eight times the classic Windows path limit; real
// lists of that many entries take 2 to 10 MB.
inline constexpr qsizetype maxListBytes = 64 * 1024 * 1024;

// The bytes "Save" writes for the current list, and the entries a file's
// bytes hold (at most maxEntries).
QByteArray listFileBytes(const QStringList &entries);
QStringList parseListFile(const QByteArray &bytes);

} // namespace Module1
