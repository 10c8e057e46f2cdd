#pragma once

#include "listformat.h"

#include <QString>
#include <QStringList>

class StoreViews;

// The program's one play list, shared by the main window and the editor.
namespace Module1 {

// Full paths of the entries. Holds no element until the first command sizes
// it; the empty list is one empty element.
extern QStringList listfiles;
// Whether addfile appends (true) or starts the list afresh (false).
extern bool haslist;
// Entry last started by the advance or a double-click; -1 is before the first.
extern qint16 curindex;

void addfile(const QString &path);
void refreshview(const QString &word);
// The rows of both views and the editor's state, without handing entry 0 to
// the player (for additions of our own, which leave the song playing).
void refreshrows();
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

// How the store reaches the windows and the player: installed once where
// the program is put together; nullptr uninstalls. The caller keeps ownership.
void install(StoreViews *views);
StoreViews *views();

// Back to the start state: unsized, haslist false, curindex 0, nothing installed.
void reset();

// The play-list filter of the open and save dialogs.
QString listFilter();

} // namespace Module1
