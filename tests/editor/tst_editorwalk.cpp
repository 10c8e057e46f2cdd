/*
 * Walks one song list through its whole life in a single long test, where each stage uses what the
 * stage before left behind. Rows chosen in the file list become entries in listfiles, saving turns
 * these into bytes on disk, and opening that file must give the same entries back after a clear.
 * The path for each file dialog is queued in rig->answers before the click that asks for it. The
 * clips are made once, while the windows and the player are built inside the test and dropped in
 * cleanup.
 */
#include "editor/browselists.h"
#include "editor/editorstate.h"
#include "editor/editorwidgets.h"
#include "editor/frmedit.h"
#include "mainrig.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/codepage.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Module1;

// A user's way through the editor on a real display with the real player:
// build a list from clips in the browser, name and save it, clear it, open
// it again and play it. With QS_EDITOR_SHOT set, the screen is saved there.
class TestEditorWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void buildSaveClearOpenPlay();

private:
    QString at(const QString &relative) const
    {
        return QDir::toNativeSeparators(dir.path() + '/' + relative);
    }
    void dblClick(QAbstractItemView *view, int row);

    // The Chinese folder name puts non-ASCII text into every path under it, so browser, list file
    // and player all have to carry it.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/歌曲-XXXXXX")};
    std::unique_ptr<MainRig> rig;
};

void TestEditorWalk::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    // This folder stays empty, which is why the walk later expects no files in it. mkpath makes
    // KTV on the way.
    QVERIFY(QDir(dir.path()).mkpath("KTV/老歌"));
    QVERIFY(QDir(dir.path()).mkpath("lists"));
    const QList<std::pair<QString, QColor>> clips{
        {"KTV/月亮代表我的心.mp4", QColor(0x30, 0x60, 0xC0)},
        {"KTV/甜蜜蜜.mp4", QColor(0xC0, 0x50, 0x70)},
        {"KTV/小城故事.mpg", QColor(0x40, 0xA0, 0x60)}};
    for (const auto &[name, colour] : clips)
        QVERIFY(!TestMedia::makeClip(dir, name, 3.0, colour, false).isEmpty());
}

void TestEditorWalk::cleanup()
{
    // Qt Test calls cleanup after a failed check too, so the windows and the player go away
    // however the test ended.
    rig.reset();
}

void TestEditorWalk::dblClick(QAbstractItemView *view, int row)
{
    // A folder name that is not found arrives here as row -1. The check leaves only this helper:
    // the caller runs on to its own next check.
    QVERIFY(row >= 0);
    const QPoint p = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, p);
}

void TestEditorWalk::buildSaveClearOpenPlay()
{
    MpvPlayer::Options options;
    options.nullAudio = true;
    rig = std::make_unique<MainRig>(new MpvPlayer(options), MainRig::Ticks::LabelsRunning);
    FrmMain *main = rig->main.get();
    EditorState *state = installEditor(main);
    wireStore(main, state);
    main->move(16, 40);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));

    // The editor starts in the program's current folder.
    const QString startedIn = QDir::currentPath();
    // The current folder belongs to the whole process, so it is changed just for the click that
    // creates the editor and put back at once.
    QVERIFY(QDir::setCurrent(at("KTV/老歌")));
    QTest::mouseClick(main->Command2, Qt::LeftButton);
    QDir::setCurrent(startedIn);
    FrmEdit *e = state->existing();
    QVERIFY(e);
    e->move(main->frameGeometry().right() + 16, 40);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QCOMPARE(e->Dir1->Path(), at("KTV/老歌"));
    QCOMPARE(e->File1->ListCount(), 0);

    // Up one folder to the clips.
    dblClick(e->Dir1, e->Dir1->row(e->Dir1->findItems("KTV", Qt::MatchExactly).value(0)));
    QCOMPARE(e->File1->Path(), at("KTV"));
    QCOMPARE(e->File1->ListCount(), 3);

    // Two by double-click, one by the add button.
    for (int row : {1, 2})
        dblClick(e->File1, row);
    QTest::mouseClick(e->File1->viewport(), Qt::LeftButton, {},
                      e->File1->visualItemRect(e->File1->item(0)).center());
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    // Entries keep the order in which they were added, rows 1, 2 and 0, not the order of the file
    // list.
    const QStringList built{at("KTV/") + e->File1->List(1), at("KTV/") + e->File1->List(2),
                            at("KTV/") + e->File1->List(0)};
    QCOMPARE(listfiles, built);
    QCOMPARE(main->listMain->listCount(), 3);

    // Name it and save it.
    e->txtListName->selectAll();
    QTest::keyClick(e->txtListName, Qt::Key_Delete);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("周末"));
    QApplication::sendEvent(e->txtListName, &commit);
    QCOMPARE(main->fraList->title(), QStringLiteral("周末"));
    rig->answers << at("lists/周末");
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton);
    QFile saved(at("lists/周末"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Each entry ends in a carriage return, the last one too: for three entries join gives two and
    // the third is appended.
    QCOMPARE(saved.readAll(), codepage::encode(built.join('\r') + '\r'));

    // Clear it, then open it again.
    QTest::mouseClick(e->cmdClear, Qt::LeftButton);
    QCOMPARE(main->listMain->listCount(), 0);
    rig->answers << at("lists/周末");
    QTest::mouseClick(e->cmdOpenList, Qt::LeftButton);
    QCOMPARE(listfiles, built);
    QCOMPARE(e->List->listCount(), 3);
    QCOMPARE(e->txtListName->text(), QStringLiteral("周末"));
    QCOMPARE(main->fraList->title(), QStringLiteral("周末"));
    QCOMPARE(main->MediaPlayer1->FileName(), built.first());

    // Play the second entry from the main window.
    main->listMain->setListIndex(1);
    main->listMain_DblClick();
    auto *player = static_cast<MpvPlayer *>(main->MediaPlayer1);
    // A position past 0.5 shows that the clip is really running, not just loaded.
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 0.5, 10000);
    QCOMPARE(player->FileName(), built.at(1));
    e->List->setListIndex(1);
    e->StatusBar1->setPanelText(1, QStringLiteral("就绪"));

    const QString shot = qEnvironmentVariable("QS_EDITOR_SHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(300);
        // The picture takes in both window frames and a 16 pixel margin. With the main window at
        // 16, 40 it starts at 0, 24.
        const QRect area =
            main->frameGeometry().united(e->frameGeometry()).adjusted(-16, -16, 16, 16);
        QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
        QVERIFY(screen.save(shot));
    }
}

QTEST_MAIN(TestEditorWalk)
#include "tst_editorwalk.moc"
