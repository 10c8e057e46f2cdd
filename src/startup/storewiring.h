#pragma once

class EditorState;
class FrmMain;
class StoreViews;

// Puts the program together: the play-list store reaches the main window's
// rows, player and dialog, and the editor's state when there is one. The
// views belong to the main window; when it goes, the store is reset.
StoreViews *wireStore(FrmMain *main, EditorState *editor);
