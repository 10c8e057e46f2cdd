/*
 * Works the editor through mouse, key and input method events and reads the outcome in four
 * places: the editor's own widgets, the main window, the global listfiles and the calls recorded
 * by the player. init and cleanup set up and tear down the folder tree and windows around each
 * test, so no test builds on another. Tests of refused folders copy the rows shown, arrange the
 * fault in rig->fake, try to move there and then require the same rows and paths as before.
 */
#include "editor/browselists.h"
#include "editor/editorwidgets.h"
#include "editortree.h"
#include "playlist/codepage.h"
#include "playlist/listview.h"

#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Module1;

// The editor window and its handlers, driven by clicks and keys on a
// temporary folder tree that the tests make a drive of its own.
class TestFrmEdit : public QObject {
    Q_OBJECT
private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }
    void looks();
    void enterSearchesEscCloses();
    void browseByDriveAndFolder();
    void addFromFileList();
    // Qt Test pairs this with getpath by name and runs getpath once for each row added here.
    void getpath_data();
    void getpath();
    void removeAndClear();
    void listNameFollowsEachKeystroke();
    void statusBar();
    void unreadableFolderLeavesLists();
    void driveNotReadyLeavesLists();
    void folderGoneBeforeItsFilesWereRead();

private:
    QString at(const QString &relative) const { return fx.at(relative); }
    FrmEdit *openAt(const QString &relative) { return fx.openAt(relative); }
    void addByDoubleClick(FrmEdit *e, const QString &name) { fx.addByDoubleClick(e, name); }

    EditorTree fx;
    // These references bind to the members of fx, not to what they hold at the time, so they stay
    // right when setUp puts a new rig in place. fx has to be declared first, as members are
    // initialised in order of declaration.
    std::unique_ptr<EditorRig> &rig = fx.rig;
    QString &root = fx.root;
};

void TestFrmEdit::looks()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QCOMPARE(e->windowTitle(), QStringLiteral("编辑列表"));
    // The sizes are in twips. At 15 to the pixel, the rate the statusBar test uses, this is 527 by
    // 478.
    QCOMPARE(e->size(), QSize(ui::px(7905), ui::px(7170)));
    QCOMPARE(e->minimumSize(), e->maximumSize()); // fixed size
    // A tool window (no task-bar entry) with a close box and no minimise or
    // maximise box; not modal.
    QCOMPARE(e->windowType(), Qt::Tool);
    QVERIFY(e->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!e->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!e->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(e->windowModality(), Qt::NonModal);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Taking the window's own centre from the screen's puts middle on middle, in the area that
    // task bars leave free. A width of 527 gives an offset of 263.
    QCOMPARE(e->pos(), screenCentre - e->rect().center());

    QCOMPARE(e->cmdOpenList->text(), QStringLiteral("打开列表"));
    QCOMPARE(e->cmdSaveList->text(), QStringLiteral("保存列表"));
    QCOMPARE(e->cmdRemove->text(), QStringLiteral("移除"));
    QCOMPARE(e->cmdClear->text(), QStringLiteral("全部移除"));
    QCOMPARE(e->cmdAdd->text(), QStringLiteral("添加"));
    QCOMPARE(e->CmdSearch->text(), QStringLiteral("搜索(&S)"));
    QCOMPARE(e->Command1->text(), QStringLiteral("关闭(&E)"));
    QCOMPARE(e->Label3->text(), QStringLiteral("歌曲全名"));
    QCOMPARE(e->Label3->pos(), QPoint(ui::px(600), 0));
    QCOMPARE(e->Label3->size(), e->Label3->sizeHint());
    QCOMPARE(e->Text1->toolTip(), QStringLiteral("歌名关键字"));
    QVERIFY(e->Frame1->title().isEmpty());
    for (int panel = 1; panel <= 3; ++panel)
        QCOMPARE(e->StatusBar1->panelText(panel), QString());
    QCOMPARE(e->StatusBar1->panelCount(), 3);

    const QColor background(0xC9, 0xD6, 0xD8), slate(0x4D, 0x5B, 0x84), cyan(0x80, 0xFF, 0xFF);
    QCOMPARE(e->palette().color(QPalette::Window), background);
    QCOMPARE(e->Picture1->palette().color(QPalette::Window), background);
    QCOMPARE(e->Shape1->kind(), Shape::Filled);
    QCOMPARE(e->Shape1->colour(), slate);
    QCOMPARE(e->Shape2->kind(), Shape::Outlined);
    QCOMPARE(e->txtListName->palette().color(QPalette::Text), QColor(0x00, 0x40, 0x00));
    QCOMPARE(e->txtListName->palette().color(QPalette::Base), background);
    QCOMPARE(e->txtListName->alignment(), Qt::AlignCenter);
    // The list type is spelled out because the four pointers have different classes, from which
    // the compiler could not deduce a common one.
    for (QWidget *list : std::initializer_list<QWidget *>{e->Drive1, e->Dir1, e->File1, e->List}) {
        QCOMPARE(list->palette().color(QPalette::Text), cyan);
        QCOMPARE(list->palette().color(QPalette::Base), slate);
    }
    QCOMPARE(e->txtListName->font().pointSizeF(), 12.0);
    // families() gives the names that were asked for, not the font the system found, so the check
    // holds on a machine without these fonts.
    QCOMPARE(e->txtListName->font().families().first(), QStringLiteral("MS Sans Serif"));
    // Sizes are compared as fractions of a point, since a whole number could not tell 9.75 from 9.
    QCOMPARE(e->List->font().pointSizeF(), 9.75);
    QCOMPARE(e->Label3->font().pointSizeF(), 12.0);
    QCOMPARE(e->Text1->font().pointSizeF(), 10.5);
    QCOMPARE(e->Text1->font().families().first(), QStringLiteral("宋体"));
    for (QPushButton *b : {e->cmdOpenList, e->cmdSaveList, e->cmdRemove, e->cmdClear, e->cmdAdd}) {
        QCOMPARE(b->font().families().first(), QStringLiteral("宋体"));
        QCOMPARE(b->font().pointSizeF(), 9.0);
    }
    // The default button is the one that Enter presses from a text box, which
    // enterSearchesEscCloses relies on.
    QVERIFY(e->CmdSearch->isDefault());
    QVERIFY(!e->Command1->isDefault());
}

void TestFrmEdit::enterSearchesEscCloses()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    QSignalSpy searched(e->CmdSearch, &QPushButton::clicked);
    QSignalSpy cleared(e->cmdClear, &QPushButton::clicked);
    QTest::keyClick(e->Text1, Qt::Key_Return);
    QCOMPARE(searched.count(), 1);
    // Enter on the keypad has a key code of its own, apart from Return, and must search as well.
    // It is sent to the other text box, so both boxes and both keys are covered.
    QTest::keyClick(e->txtListName, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(searched.count(), 2);
    // A focused button takes Enter itself.
    QTest::keyClick(e->cmdClear, Qt::Key_Return);
    QCOMPARE(cleared.count(), 1);
    // Still 2: the key went to the focused button alone and did not reach the default button too.
    QCOMPARE(searched.count(), 2);

    QTest::keyClick(e->Text1, Qt::Key_Escape);
    // Once closed, the editor is no longer given out by the rig, so e is not used past this point.
    QCOMPARE(rig->edit(), nullptr);
}

void TestFrmEdit::browseByDriveAndFolder()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e));
    // The test drive is the last one: End on the drive list chooses it.
    QTest::keyClick(e->Drive1, Qt::Key_End);
    // One key press has to move all three lists: the drive sets the folder list, and the file list
    // follows that.
    QCOMPARE(e->Drive1->Drive(), root);
    QCOMPARE(e->Dir1->Path(), root);
    QCOMPARE(e->File1->Path(), root);
    QCOMPARE(e->File1->ListCount(), 0);

    dblClickRow(e->Dir1, rowOf(e->Dir1, "KTV"));
    QCOMPARE(e->Dir1->Path(), at("KTV"));
    QCOMPARE(e->File1->Path(), at("KTV"));
    // Only the folder's own files are listed: c.mpg in the subfolder stays out until that folder
    // is opened.
    QCOMPARE(rowTexts(e->File1), QStringList({"a.mpg", "b.mpg", "情歌.mpg"}));

    QTest::keyClick(e->Dir1, Qt::Key_End); // the last subfolder
    // Return opens the selected row, the keyboard's way to do what a double-click does.
    QTest::keyClick(e->Dir1, Qt::Key_Return);
    QCOMPARE(e->Dir1->Path(), at("KTV/sub"));
    QCOMPARE(rowTexts(e->File1), QStringList({"c.mpg"}));
    QCOMPARE(e->Drive1->Drive(), root);

    // Row 0 leads straight to the root, here from two levels down, without passing through KTV.
    dblClickRow(e->Dir1, 0); // the drive's root
    QCOMPARE(e->Dir1->Path(), root);
    QCOMPARE(e->File1->Path(), root);
    QVERIFY(rig->messages.isEmpty());
}

void TestFrmEdit::addFromFileList()
{
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    addByDoubleClick(e, "情歌.mpg");
    // listfiles keeps the full path, while both visible lists show the name without folder and
    // extension.
    QCOMPARE(listfiles, QStringList({at("KTV/情歌.mpg")}));
    QCOMPARE(rowTexts(e->List), QStringList({"情歌"}));
    QCOMPARE(rowTexts(rig->main->listMain), QStringList({"情歌"}));
    QCOMPARE(rig->player->FileName(), at("KTV/情歌.mpg"));

    clickRow(e->File1, rowOf(e->File1, "b.mpg"));
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    QCOMPARE(listfiles, QStringList({at("KTV/情歌.mpg"), at("KTV/b.mpg")}));
    QCOMPARE(rowTexts(rig->main->listMain), QStringList({"情歌", "b"}));
    // Every rebuild hands entry 0 to the player again.
    QCOMPARE(rig->player->calls.filter("FileName=").last(), "FileName=" + at("KTV/情歌.mpg"));

    // In another folder nothing is selected: the button adds nothing.
    dblClickRow(e->Dir1, rowOf(e->Dir1, "sub"));
    QCOMPARE(e->File1->FileName(), QString());
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    // Still two entries: with no file name to join, the bare folder path must not become an entry.
    QCOMPARE(listfiles.size(), 2);
}

void TestFrmEdit::getpath_data()
{
    // dir is where the folder list stands, files where the file list stands, file the row to click
    // there and expected the full path. Paths that start with a slash are used as they are, the
    // others lie under the test's root.
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("subfolder") << "KTV"
                               << "KTV"
                               << "a.mpg"
                               << "KTV/a.mpg";
    // The root already ends in a separator, so none may be added: the result is /a.mpg, not
    // //a.mpg.
    QTest::newRow("drive root") << "/"
                                << "/"
                                << "a.mpg"
                                << "/a.mpg";
    // After a search the file list shows another folder: the entry must name
    // the file that was chosen there.
    QTest::newRow("file list elsewhere") << "KTV"
                                         << "KTV/sub"
                                         << "c.mpg"
                                         << "KTV/sub/c.mpg";
}

void TestFrmEdit::getpath()
{
    QFETCH(QString, dir);
    QFETCH(QString, files);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // "/" is the real root, shown holding one file of our own.
    rig->fake.addFolder(QStringLiteral("/"), fs::Listing{{}, {}, {QStringLiteral("a.mpg")}});
    auto path = [this](const QString &p) { return p.startsWith('/') ? p : at(p); };
    FrmEdit *e = rig->open();
    QVERIFY(e);
    // Moving the folder list must take the file list along. Only the row where files differs from
    // dir then moves the file list by itself, leaving Dir1 at KTV and File1 at KTV/sub.
    QVERIFY(e->Dir1->setPath(path(dir)));
    QCOMPARE(e->File1->Path(), path(dir));
    if (files != dir)
        QVERIFY(e->File1->setPath(path(files)));
    clickRow(e->File1, rowOf(e->File1, file));
    // The qualifier is needed because the test's own getpath hides the function of that name.
    QCOMPARE(Module1::getpath(), path(expected));
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    // The button has to add the very path that getpath gives, so the two are compared with one
    // expected value.
    QCOMPARE(listfiles, QStringList({path(expected)}));
}

void TestFrmEdit::removeAndClear()
{
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    for (const char *name : {"a.mpg", "b.mpg", "情歌.mpg"})
        addByDoubleClick(e, name);
    e->txtListName->setText("我的歌");

    // Nothing selected: nothing removed, the list frame takes the name.
    rig->main->fraList->setTitle("other");
    QTest::mouseClick(e->cmdRemove, Qt::LeftButton);
    QCOMPARE(listfiles.size(), 3);
    // The title was set to a marker first, so finding the name there shows that the handler ran
    // although no entry was removed.
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("我的歌"));

    // Removing entry 0 moves the others up, and the player must be given the new first entry,
    // b.mpg.
    clickRow(e->List, 0);
    QTest::mouseClick(e->cmdRemove, Qt::LeftButton);
    QCOMPARE(listfiles, QStringList({at("KTV/b.mpg"), at("KTV/情歌.mpg")}));
    QCOMPARE(rowTexts(e->List), QStringList({"b", "情歌"}));
    QCOMPARE(rig->player->FileName(), at("KTV/b.mpg"));

    rig->main->fraList->setTitle("other");
    // A double-click in the editor's list removes that row, and it sets the frame title just as
    // the button does.
    dblClickRow(e->List, 1);
    QCOMPARE(listfiles, QStringList({at("KTV/b.mpg")}));
    QCOMPARE(rowTexts(rig->main->listMain), QStringList({"b"}));
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("我的歌"));

    addByDoubleClick(e, "a.mpg");
    // The record is emptied here so that a call found in it afterwards can only come from the
    // clear.
    rig->player->calls.clear();
    QTest::mouseClick(e->cmdClear, Qt::LeftButton);
    // A cleared list is one empty string, not an empty QStringList, so its size is 1. haslist is
    // what tells that there is no list, and the visible lists show no row.
    QCOMPARE(listfiles, QStringList({QString()}));
    QVERIFY(!haslist);
    QCOMPARE(e->List->listCount(), 0);
    QCOMPARE(rig->main->listMain->listCount(), 0);
    QCOMPARE(rig->player->FileName(), at("KTV/b.mpg")); // plays on
    QVERIFY(rig->player->calls.isEmpty());
}

void TestFrmEdit::listNameFollowsEachKeystroke()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    QCOMPARE(e->txtListName->text(), QStringLiteral("未命名列表"));
    e->txtListName->selectAll();
    QTest::keyClick(e->txtListName, Qt::Key_Delete);
    QCOMPARE(rig->main->fraList->title(), QString());

    QString typed;
    // The title is compared after every key, so a handler that waited for the end of the editing
    // would fail at the first letter.
    for (const char c : {'K', 't', 'v'}) {
        QTest::keyClick(e->txtListName, c);
        typed += QLatin1Char(c);
        QCOMPARE(rig->main->fraList->title(), typed);
    }
    // Chinese arrives from the input method, one committed word at a time.
    for (const QString &word : {QStringLiteral("情"), QStringLiteral("歌")}) {
        QInputMethodEvent commit;
        commit.setCommitString(word);
        QApplication::sendEvent(e->txtListName, &commit);
        typed += word;
        QCOMPARE(rig->main->fraList->title(), typed);
    }
    QTest::keyClick(e->txtListName, Qt::Key_Backspace);
    // Backspace takes off one Chinese character, so the title goes from Ktv情歌 to Ktv情.
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("Ktv情"));
}

void TestFrmEdit::statusBar()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    StatusBar *bar = e->StatusBar1;
    // Panel widths are in twips, 15 to the pixel. A main window 800 pixels wide gives 12000: panel
    // 2 is then 9000 wide, and panel 3 starts at 1500 + 9000 = 10500, or 700 pixels.
    const double mainTwips = rig->main->width() * 15.0;
    QCOMPARE(bar->panelWidth(1), 1500.0);
    QCOMPARE(bar->panelWidth(2), mainTwips - 3000);
    // Panel 3 starts where panel 2 ends, beyond the bar's visible end.
    QCOMPARE(bar->panelRect(3).left(), ui::px(mainTwips - 1500));
    QVERIFY(bar->panelRect(3).left() >= bar->width());

    // A resize of the editor sizes the panels from the main window again.
    rig->main->resize(rig->main->width() + 100, rig->main->height());
    // The editor's size is fixed, so the event is sent by hand with the same size twice, just to
    // run the handler.
    QResizeEvent resize(e->size(), e->size());
    QApplication::sendEvent(e, &resize);
    // The extra 100 pixels of the main window are 1500 twips.
    QCOMPARE(bar->panelWidth(2), mainTwips + 1500 - 3000);

    bar->setPanelText(1, "就绪");
    bar->setPanelText(3, "已搜索到3个文件");
    // Panels count from 1 to 3. Writing to 0 or 4 is ignored, and reading them gives an empty
    // text.
    bar->setPanelText(0, "none");
    bar->setPanelText(4, "none");
    QCOMPARE(bar->panelText(1), QStringLiteral("就绪"));
    QCOMPARE(bar->panelText(2), QString());
    QCOMPARE(bar->panelText(3), QStringLiteral("已搜索到3个文件"));
    QCOMPARE(bar->panelText(0), QString());
    QCOMPARE(bar->panelText(4), QString());
    bar->setPanelWidth(2, -500);
    // A negative width becomes 0, so panel 3 begins where panel 2 does.
    QCOMPARE(bar->panelWidth(2), 0.0);
    QCOMPARE(bar->panelRect(3).left(), bar->panelRect(2).left());

    // The count's panel is never narrower than its text, so the count shows
    // whole once the panel is in view; a short text keeps the set width.
    const QString count = QStringLiteral("已搜索到32767个文件");
    bar->setPanelText(3, count);
    QVERIFY(bar->panelRect(3).width() > bar->fontMetrics().horizontalAdvance(count));
    // The width follows the text now shown: after the long count, a short text must bring the
    // panel back to its set width.
    bar->setPanelText(3, QStringLiteral("1"));
    QCOMPARE(bar->panelRect(3).width(), ui::px(bar->panelWidth(3)));
}

// The seam refuses the folder: we run as root, where permissions stop nothing.
void TestFrmEdit::unreadableFolderLeavesLists()
{
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    // The rows are copied while the tree is still readable, to be compared after the refused move.
    const QStringList dirs = rowTexts(e->Dir1), files = rowTexts(e->File1);
    // This selection has to outlive the failed move, as the add button uses it at the end of the
    // test.
    clickRow(e->File1, rowOf(e->File1, "b.mpg"));
    rig->fake.makeUnreadable(at("KTV/sub"));
    dblClickRow(e->Dir1, rowOf(e->Dir1, "sub"));

    // The user sees one message for one failed step, not one from each list.
    QCOMPARE(rig->messages.size(), 1);
    QVERIFY(rig->messages.first().prompt.contains(at("KTV/sub")));
    QCOMPARE(rig->messages.first().title, QStringLiteral("提示"));
    QCOMPARE(e->Dir1->Path(), at("KTV"));
    QCOMPARE(rowTexts(e->Dir1), dirs);
    QCOMPARE(e->File1->Path(), at("KTV"));
    QCOMPARE(rowTexts(e->File1), files);
    QCOMPARE(e->Drive1->Drive(), root);
    // The program goes on: the editor still adds what is selected.
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    QCOMPARE(listfiles, QStringList({at("KTV/b.mpg")}));
}

void TestFrmEdit::driveNotReadyLeavesLists()
{
    // A drive that is listed but cannot be read, like an empty disc drive.
    rig->fake.addDrive(at("disc"), QStringLiteral("光盘"), false);
    // The editor is opened after the drive was added, so that its drive list holds it.
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    QCOMPARE(e->Drive1->Drive(), root);
    const QStringList dirs = rowTexts(e->Dir1), files = rowTexts(e->File1);
    // The disc now comes after the test's root in the list, so End lands on it.
    QTest::keyClick(e->Drive1, Qt::Key_End);

    QCOMPARE(rig->messages.size(), 1);
    QVERIFY(rig->messages.first().prompt.contains(at("disc")));
    // The drive list has to return to the drive it showed before, or it would disagree with the
    // folders and files below it.
    QCOMPARE(e->Drive1->Drive(), root);
    QCOMPARE(e->Dir1->Path(), at("KTV"));
    QCOMPARE(rowTexts(e->Dir1), dirs);
    QCOMPARE(rowTexts(e->File1), files);
}

// The folder list read the folder, then it went before the file list could.
void TestFrmEdit::folderGoneBeforeItsFilesWereRead()
{
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    const QStringList dirs = rowTexts(e->Dir1), files = rowTexts(e->File1);
    rig->fake.goneAfterFirstRead(at("KTV/sub"));
    dblClickRow(e->Dir1, rowOf(e->Dir1, "sub"));

    QCOMPARE(rig->messages.size(), 1);
    // The folder list could read sub, so it had already succeeded when the file list failed. It
    // must still go back to KTV, so that both lists show the same folder.
    QCOMPARE(e->Dir1->Path(), at("KTV"));
    QCOMPARE(rowTexts(e->Dir1), dirs);
    QCOMPARE(e->File1->Path(), at("KTV"));
    QCOMPARE(rowTexts(e->File1), files);
}

QTEST_MAIN(TestFrmEdit)
#include "tst_frmedit.moc"
