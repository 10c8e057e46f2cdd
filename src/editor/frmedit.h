#pragma once

#include "editor/search/songsearch.h"

#include <QWidget>

class DirListBox;
class DriveListBox;
class FileListBox;
class FrmMain;
class ListView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Shape;
class StatusBar;

// The play-list editor: browse drives, folders and files on the left, build,
// name, save and open the play list on the right, search for songs below.
// Controls keep their names so the handlers read beside the window's
// description; geometry is given in twips.
//
// The window is a tool window owned by the main window. Its state lives from
// Form_Load until it is closed; EditorState creates and ends it.
//
// The song search reads and sets the editor through search::SearchView.
class FrmEdit : public QWidget, private search::SearchView {
    Q_OBJECT
public:
    explicit FrmEdit(FrmMain *main);

    Shape *Shape1;
    QLineEdit *txtListName;
    DriveListBox *Drive1;
    DirListBox *Dir1;
    FileListBox *File1;
    QGroupBox *Frame1;
    QPushButton *cmdOpenList, *cmdSaveList, *cmdRemove, *cmdClear, *cmdAdd;
    ListView *List;
    Shape *Shape2;
    QWidget *Picture1;
    QLabel *Label3;
    QLineEdit *Text1;
    QPushButton *CmdSearch, *Command1;
    StatusBar *StatusBar1;

    // The song search: its file-system object and starting folder belong to
    // the editor's state and end with it.
    search::SongSearch songSearch{*this};

    // Runs each time the editor's state comes into being.
    void Form_Load();
    void Form_Resize();

signals:
    // The editor was closed: its state ends.
    void unloaded();

public slots:
    void Drive1_Change();
    void Dir1_Change();
    void Dir1_Unreadable(const QString &path);
    void File1_DblClick();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void List_DblClick();
    void cmdClear_Click();
    void cmdOpenList_Click();
    void cmdSaveList_Click();
    void txtListName_Change();
    void CmdSearch_Click();
    void Command1_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // search::SearchView
    QString keyword() override;
    QString dirPath() override;
    void setFilePath(const QString &path) override;
    void setFileName(const QString &name) override;
    int fileCount() override;
    void setPanel(int panel, const QString &text) override;
    void processEvents() override;

    void build();
    void startBrowsing();
    bool browseFirstAnswering(int limitMs);
    // How long a starting folder may take while the window is built.
    static constexpr int startLimitMs = 50;
    void sizeStatusBar();
    void followDrive();
    void reportUnreadable(const QString &path);

    FrmMain *m_main;
};
