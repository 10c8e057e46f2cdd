#pragma once

#include <QObject>
#include <QPointer>

class FrmEdit;
class FrmMain;

// The editor's state comes into being at its first use, which can come
// before its window is ever shown (the store's rebuild, the main window's
// open-list command), and ends when the editor is closed; the next use
// creates it afresh from the store and the main window's list name.
class EditorState : public QObject {
    Q_OBJECT
public:
    explicit EditorState(FrmMain *main);

    // The editor, created and loaded when it does not exist.
    FrmEdit *frmEdit();
    // The editor if it exists, else nullptr.
    FrmEdit *existing() const;

    // Main window's edit command: the list name from fraList, then the
    // window, not modal.
    void openEditor();

private:
    void unload();

    FrmMain *m_main;
    QPointer<FrmEdit> m_edit;
};

// Gives the main window its ways to the editor.
// The state belongs to the main window and ends with it.
EditorState *installEditor(FrmMain *main);
