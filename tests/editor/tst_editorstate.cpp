/*
 * Tests the lifetime of the editor window's state: which uses bring it into being, what it takes
 * from the main window, and what ends it. The tests act on the main window, the editor and
 * Module1's global play list through one rig, and look the current editor up again with
 * rig->edit(), which gives null while there is none. The play list lives outside the editor, so
 * rows outlast a closed one, while typed text and panel texts do not. A test that closes the
 * editor must fetch a new pointer before using it again.
 */
#include "editor/browselists.h"
#include "editor/editorwidgets.h"
#include "editorrig.h"
#include "playlist/listview.h"
#include "playlist/storeviews.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Module1;

// When the editor's state comes into being and when it ends, and how the
// main window reaches it.
class TestEditorState : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createdByRebuildWithoutWindow();
    void createdByMainOpenList();
    void mainOpensEditor_data();
    void mainOpensEditor();
    void closeEndsState_data();
    void closeEndsState();
    void reopenShowsRowsAndFraListName();
    void loadTakesNameOnlyWithRows();
    void exitClosesEditor();
    void mainGoesWithHiddenEditor();

private:
    // Gives the path of a list file in the temporary folder, or a null string if the file can't be
    // opened.
    QString writeList(const QString &name, const QStringList &entries);

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<EditorRig> rig;
};

void TestEditorState::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    rig = std::make_unique<EditorRig>();
}

void TestEditorState::cleanup()
{
    // The rig goes first, so its windows are destroyed while the folder holding their list files
    // still exists.
    rig.reset();
    tmp.reset();
}

QString TestEditorState::writeList(const QString &name, const QStringList &entries)
{
    QFile f(tmp->filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The bytes may still be buffered here; f closes on return, so the caller gets the path of a
    // fully written file.
    f.write(listFileBytes(entries));
    return f.fileName();
}

void TestEditorState::createdByRebuildWithoutWindow()
{
    // Looking the editor up does not create it, or this check and the one after addfile would
    // fail.
    QCOMPARE(rig->edit(), nullptr);
    addfile("/songs/a.mpg");
    QCOMPARE(rig->edit(), nullptr); // addfile touches no view
    refreshview("List");
    FrmEdit *e = rig->edit();
    QVERIFY(e);
    QVERIFY(!e->isVisible());
    QCOMPARE(rowTexts(e->List), QStringList({"a"}));
    QCOMPARE(rowTexts(rig->main->listMain), QStringList({"a"}));
    // The same state serves every later use.
    addfile("/songs/b.mpg");
    refreshview("List");
    QCOMPARE(rig->edit(), e);
    QCOMPARE(rowTexts(e->List), QStringList({"a", "b"}));
}

void TestEditorState::createdByMainOpenList()
{
    // The path must be queued before the click, because the results are checked as soon as the
    // click returns.
    rig->answers << writeList("老歌.drb", {"/songs/x.mpg", "/songs/y.mpg"});
    QTest::mouseClick(rig->main->Command1, Qt::LeftButton);
    FrmEdit *e = rig->edit();
    QVERIFY(e);
    QVERIFY(!e->isVisible());
    QCOMPARE(e->txtListName->text(), QStringLiteral("老歌"));
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("老歌"));
    QCOMPARE(rowTexts(e->List), QStringList({"x", "y"}));
    // Loading selects nothing to play: with two rows in the list the index is still -1.
    QCOMPARE(curindex, qint16(-1));
    QVERIFY(rig->main->Timer1.isActive());
}

void TestEditorState::mainOpensEditor_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Command2") << false;
    QTest::newRow("mnuEdit") << true;
}

void TestEditorState::mainOpensEditor()
{
    QFETCH(bool, byMenu);
    rig->main->fraList->setTitle("周末");
    auto open = [&] {
        if (byMenu)
            rig->main->mnuEdit->trigger();
        else
            QTest::mouseClick(rig->main->Command2, Qt::LeftButton);
    };
    open();
    FrmEdit *e = rig->edit();
    QVERIFY(e);
    QVERIFY(e->isVisible());
    QCOMPARE(e->txtListName->text(), QStringLiteral("周末"));
    QCOMPARE(e->windowModality(), Qt::NonModal);
    QVERIFY(rig->main->isEnabled());

    // Opening again keeps the state and takes the frame's caption again.
    e->Text1->setText("月亮");
    // The second open must replace 周末 with 周日 in the name field, yet leave 月亮 in Text1, which
    // shows that the same editor was kept.
    rig->main->fraList->setTitle("周日");
    open();
    QCOMPARE(rig->edit(), e);
    QCOMPARE(e->Text1->text(), QStringLiteral("月亮"));
    QCOMPARE(e->txtListName->text(), QStringLiteral("周日"));
}

void TestEditorState::closeEndsState_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Command1") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Esc") << 2;
}

void TestEditorState::closeEndsState()
{
    QFETCH(int, how);
    addfile("/songs/a.mpg");
    addfile("/songs/b.mpg");
    refreshview("List");
    FrmEdit *e = rig->open();
    QVERIFY(e);
    // The raw pointer would dangle once the editor is deleted; this one turns null and can be
    // tested.
    QPointer<FrmEdit> old = e;
    // Forgets the calls made while setting up, so the check at the end covers the closing alone.
    rig->player->calls.clear();

    if (how == 0)
        QTest::mouseClick(e->Command1, Qt::LeftButton);
    else if (how == 1)
        e->close();
    else
        QTest::keyClick(e->Text1, Qt::Key_Escape);

    // The lookup gives null as soon as the editor closes, while the object itself may live until
    // events run.
    QCOMPARE(rig->edit(), nullptr);
    QTRY_VERIFY(old.isNull()); // the object is gone, not just hidden
    // The play list stays, in the store and in the main window.
    QCOMPARE(listfiles, QStringList({"/songs/a.mpg", "/songs/b.mpg"}));
    QCOMPARE(rowTexts(rig->main->listMain), QStringList({"a", "b"}));
    QVERIFY(rig->player->calls.isEmpty());
    QVERIFY(rig->main->isVisible());
}

void TestEditorState::reopenShowsRowsAndFraListName()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    addfile("/songs/a.mpg");
    addfile("/songs/情歌.mpg");
    refreshview("List");
    e->txtListName->setText("旧名");
    e->Text1->setText("月亮");
    // Set by hand so that the empty panel after reopening proves a new state, not one that was
    // never filled.
    e->StatusBar1->setPanelText(1, "就绪");
    QTest::mouseClick(e->Command1, Qt::LeftButton);
    QCOMPARE(rig->edit(), nullptr);
    // Delivers the pending deletion now, since no event loop runs here to do it; the old editor is
    // gone before the next opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Differs from the 旧名 typed in the old editor, so the name shown later can only come from the
    // frame.
    rig->main->fraList->setTitle("新名");
    e = rig->open();
    QVERIFY(e);
    QVERIFY(e->isVisible());
    QCOMPARE(rowTexts(e->List), QStringList({"a", "情歌"}));
    QCOMPARE(e->txtListName->text(), QStringLiteral("新名"));
    // Everything else is new.
    QCOMPARE(e->Text1->text(), QString());
    QCOMPARE(e->StatusBar1->panelText(1), QString());
    QCOMPARE(e->List->listIndex(), -1);
}

// Load takes the list name from the frame only when listMain has rows; the
// state is made here by a use that sets no name itself.
void TestEditorState::loadTakesNameOnlyWithRows()
{
    rig->main->fraList->setTitle("空的");
    // This call itself creates the state. With no rows the name stays empty, although the frame
    // says 空的.
    QCOMPARE(Module1::views()->listName(), QString());
    QTest::mouseClick(rig->edit()->Command1, Qt::LeftButton);
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("空的"));

    addfile("/songs/a.mpg");
    refreshview("List"); // the new state's Load rebuilds and takes the name
    QTest::mouseClick(rig->edit()->Command1, Qt::LeftButton);
    QCOMPARE(rig->edit(), nullptr);
    // Changed while no editor exists, so 有歌 can reach the name only through the Load that the next
    // line causes.
    rig->main->fraList->setTitle("有歌");
    QCOMPARE(Module1::views()->listName(), QStringLiteral("有歌"));
    QCOMPARE(rowTexts(rig->edit()->List), QStringList({"a"}));
}

void TestEditorState::exitClosesEditor()
{
    FrmEdit *e = rig->open();
    QVERIFY(e);
    QPointer<FrmEdit> edit = e;
    QTest::mouseClick(rig->main->Command4, Qt::LeftButton);
    QVERIFY(!rig->main->isVisible());
    // Exit may delete the editor at once or only hide it for now; the null test comes first so
    // that a deleted one is not dereferenced.
    QVERIFY(edit.isNull() || !edit->isVisible());
    QCOMPARE(rig->edit(), nullptr);
}

void TestEditorState::mainGoesWithHiddenEditor()
{
    refreshview("List");
    QPointer<FrmEdit> edit = rig->edit();
    // Without this, the null check after the reset would pass even if no editor had ever been
    // made.
    QVERIFY(edit);
    // Destroying the main window must take the editor along at once: the next check does not wait
    // for events, unlike the one after a plain close.
    rig->main.reset();
    QVERIFY(edit.isNull());
    QVERIFY(!Module1::views()); // the store no longer reaches it
}

QTEST_MAIN(TestEditorState)
#include "tst_editorstate.moc"
