#pragma once

#include <QString>

class CommonDialog;
class ListView;
class PlaylistModel;
class QWidget;

// Everything the play-list store reaches outside itself: the rows both list
// views show, the editor's state, the player and the dialogs. The program
// puts one together where it builds its windows and installs it with
// Module1::install; tests install their own.
class StoreViews {
public:
    virtual ~StoreViews() = default;

    // Rows of listMain and the editor's List.
    virtual PlaylistModel *rows() = 0;
    // The editor's List; creates the editor's state. nullptr without an editor.
    virtual ListView *editorList() = 0;
    // The editor's txtListName, File1.Path and File1.FileName.
    virtual QString listName() = 0;
    virtual QString folderPath() = 0;
    virtual QString fileName() = 0;
    // Gives the player its file (MediaPlayer1.FileName).
    virtual void setPlayerFile(const QString &path) = 0;
    // CommonDialog1, or nullptr.
    virtual CommonDialog *dialog() = 0;
    // Parent of message boxes.
    virtual QWidget *window() = 0;
};
