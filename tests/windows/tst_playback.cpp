/*
 * Calls the main window's timer, button, menu and double-click handlers, then checks the labels,
 * the position bar, the list widget and the player's call log. A test usually fills the playlist
 * with setList() or through a queued dialog answer, places curindex, and runs one handler. Dialogs
 * take their replies from rig->answers, so a reply must be queued before the click that opens one.
 * The list and its index live outside the window, in names such as listfiles and curindex, so
 * tests set and read them directly.
 */
#include "fakeplayer.h"
#include "mainrig.h"
#include "player/frmmain.h"
#include "player/widgets.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <tuple>
#include <optional>

using namespace Module1;

// The playing handlers of the main window against a player whose position
// the test sets by hand. Real media runs in tst_playback_media.
class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every test function and, where a _data slot exists,
    // around each of its rows, so rows do not share a window.
    void init();
    void cleanup();
    void timeLabels_data();
    void timeLabels();
    void bar_data();
    void bar();
    void positionChangeMovesBarWhileStopped();
    void transportButtons();
    void downButtonTakesNoClick();
    void advanceWrapsAndSelects();
    void advanceAfterClearDoesNotFail();
    void advanceWithUnsizedListDoesNothing();
    void endAdvancesWithoutWaitingForTick_data();
    void endAdvancesWithoutWaitingForTick();
    void endRunsTheTicksOwnSteps();
    void openFileAndCancelReopensEarlier();
    void openFileCancelledFirstTime();
    void openFileCancelledAfterListChoice();
    void openList();
    void openListLeavesAllWhenNothingRead_data();
    void openListLeavesAllWhenNothingRead();
    void listDialogNamesNoNextEntry();
    void doubleClick();

private:
    void setList(int count);

    // Owns the window. The two raw pointers below are borrowed from it and must not be used
    // between cleanup() and the next init().
    std::unique_ptr<MainRig> rig;
    FrmMain *w = nullptr;
    FakePlayer *player = nullptr;
};

void TestPlayback::init()
{
    rig = std::make_unique<MainRig>(); // ticks are driven by hand
    w = rig->main.get();
    player = rig->player;
    // Qt counts a child widget as hidden until its parent is first shown, so without this the
    // isHidden() checks on the buttons would say nothing about the handlers.
    w->show();
}

void TestPlayback::cleanup()
{
    rig.reset();
}

// setList(3) adds /s/0.mpg to /s/2.mpg; the paths need not exist, as the player is a fake. The
// rebuild of the view also sets the player's FileName, which leaves one entry in the call log, so
// tests that compare the log clear it afterwards.
void TestPlayback::setList(int count)
{
    for (int i = 0; i < count; ++i)
        addfile(QStringLiteral("/s/%1.mpg").arg(i));
    refreshview(QStringLiteral("List"));
}

// Fractions of a second are cut, not rounded: 3.999 shows 00:03. Minutes never roll over into
// hours: 40000.5 is 666 * 60 + 40 whole seconds, hence 666:40.
void TestPlayback::timeLabels_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("past");
    QTest::addColumn<QString>("total");
    QTest::newRow("65 of 245") << 65.9 << 245.2 << "01:05"
                               << "04:05";
    QTest::newRow("3 seconds") << 3.0 << 3.999 << "00:03"
                               << "00:03";
    QTest::newRow("6000 seconds") << 6000.0 << 6000.0 << "100:00"
                                  << "100:00";
    QTest::newRow("ten hours") << 36000.0 << 40000.5 << "600:00"
                               << "666:40";
    QTest::newRow("nothing open") << 0.0 << 0.0 << "00:00"
                                  << "00:00";
}

void TestPlayback::timeLabels()
{
    QFETCH(double, position);
    QFETCH(double, duration);
    QFETCH(QString, past);
    QFETCH(QString, total);
    player->position = position;
    player->duration = duration;
    w->Timer4_Timer();
    QCOMPARE(w->lblPast->text(), past);
    QCOMPARE(w->lblTotal->text(), total);
}

// The full bar is 2415 twips or 161 pixels, 15 twips to the pixel. Half way is 1207.5 twips, which
// is 80.5 pixels and rounds to 81. Without a duration there is nothing to divide by, and the bar
// falls back to 15 twips, one pixel, whatever the position; a true start with a known duration
// gives 0.
void TestPlayback::bar_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("half way") << 100.0 << 200.0 << 1207.5 << 81;
    QTest::newRow("end") << 200.0 << 200.0 << 2415.0 << 161;
    QTest::newRow("start") << 0.0 << 200.0 << 0.0 << 0;
    QTest::newRow("no duration") << 0.0 << 0.0 << 15.0 << 1;
    QTest::newRow("position without duration") << 3.0 << 0.0 << 15.0 << 1;
}

void TestPlayback::bar()
{
    QFETCH(double, position);
    QFETCH(double, duration);
    QFETCH(double, twips);
    QFETCH(int, pixels);
    player->position = position;
    player->duration = duration;
    w->Timer5_Timer();
    QCOMPARE(w->lblPosWidth(), twips);
    QCOMPARE(w->lblPos->width(), pixels);
}

// The seek alone must redraw the bar, since Timer5 is not running to do it. 25 of 100 is a quarter
// of the 2415 twips.
void TestPlayback::positionChangeMovesBarWhileStopped()
{
    player->duration = 100;
    QVERIFY(!w->Timer5.isActive());
    player->seek(25);
    QCOMPARE(w->lblPosWidth(), 2415 / 4.0);
}

// Button 0 plays, 1 pauses and 2 stops. The steps build on each other: each click starts from the
// state the one before left.
void TestPlayback::transportButtons()
{
    player->duration = 100;
    player->position = 40;
    QTest::mouseClick(w->imgBot[0], Qt::LeftButton);
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Play"));
    QVERIFY(w->imgBot[0]->isHidden());
    QVERIFY(!w->imgBot[1]->isHidden() && !w->imgBot[2]->isHidden());
    QVERIFY(w->Timer1.isActive() && w->Timer5.isActive());
    // Only the last two calls are compared, so what the player logged earlier does not matter, but
    // the focus must be set after Play.
    QCOMPARE(player->calls.mid(player->calls.size() - 2), QStringList({"Play", "setFocus"}));

    QTest::mouseClick(w->imgBot[1], Qt::LeftButton);
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Pause"));
    QVERIFY(w->imgBot[1]->isHidden() && !w->imgBot[0]->isHidden());
    // Pause halts only the bar's timer. The advance timer keeps running, and Stop is what ends
    // both.
    QVERIFY(w->Timer1.isActive());
    QVERIFY(!w->Timer5.isActive());
    QCOMPARE(player->calls.last(), QStringLiteral("Pause"));

    // Moves the bar to 40 of 100 by hand, so that the 15 twips found after Stop must come from
    // Stop itself.
    w->Timer5_Timer();
    QTest::mouseClick(w->imgBot[2], Qt::LeftButton);
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Stop"));
    QVERIFY(!w->Timer1.isActive() && !w->Timer5.isActive());
    QCOMPARE(w->lblPosWidth(), 15.0);
    QCOMPARE(w->lblPast->text(), QStringLiteral("00:00"));
    QCOMPARE(w->lblTotal->text(), QStringLiteral("00:00"));
    // The player keeps its place: the next second shows it again.
    w->Timer4_Timer();
    QCOMPARE(w->lblPast->text(), QStringLiteral("00:40"));
}

// While playing, button 0 is down and hidden. A second press is tried both through the mouse and
// by calling the handler, and neither may reach the player.
void TestPlayback::downButtonTakesNoClick()
{
    w->imgBot_Click(0);
    const qsizetype calls = player->calls.size();
    QTest::mouseClick(w->imgBot[0], Qt::LeftButton); // hidden: the click lands beneath
    w->imgBot_Click(0);
    QCOMPARE(player->calls.size(), calls);
}

void TestPlayback::advanceWrapsAndSelects()
{
    setList(3);
    // -1 stands before the first entry, so the first advance lands on entry 0.
    curindex = -1;
    QStringList started;
    for (int tick = 0; tick < 5; ++tick) {
        // Equal position and duration is what the tick takes for the end. Zero against zero counts
        // too, which is how a list that has not begun gets started.
        player->position = player->duration = 0; // at the end (or not yet started)
        w->Timer1_Timer();
        started << player->FileName();
        QCOMPARE(w->listMain->listIndex(), int(curindex));
        QVERIFY(player->playing);
        player->position = 1;
        player->duration = 2;
        w->Timer1_Timer(); // playing: no move
        QCOMPARE(player->FileName(), started.last());
    }
    QCOMPARE(started, QStringList({"/s/0.mpg", "/s/1.mpg", "/s/2.mpg", "/s/0.mpg", "/s/1.mpg"}));
    QVERIFY(w->Timer5.isActive());
}

// The index was on the last of two entries when the list went. The tick still sets it to 0, though
// no entry is there, and leaves the player without a name and no row selected.
void TestPlayback::advanceAfterClearDoesNotFail()
{
    setList(2);
    curindex = 1;
    listcmd(QStringLiteral("Clear"));
    w->Timer1_Timer();
    QCOMPARE(curindex, qint16(0));
    QCOMPARE(player->FileName(), QString());
    QCOMPARE(w->listMain->listIndex(), -1);
}

// Unlike the cleared list above, no entry was ever added here, and the tick must return before any
// call to the player.
void TestPlayback::advanceWithUnsizedListDoesNothing()
{
    w->Timer1_Timer();
    QVERIFY(player->calls.isEmpty());
}

// An advance needs both conditions: the timer active and the position at the end. Each of the
// other two rows takes one away.
void TestPlayback::endAdvancesWithoutWaitingForTick_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("atEnd"); // position equals duration when ended comes
    QTest::addColumn<bool>("advances");
    QTest::newRow("Timer1 running") << true << true << true;
    QTest::newRow("Timer1 stopped") << false << true << false;
    // A player that has already moved on: the tick's own check still holds.
    QTest::newRow("no longer at the end") << true << false << false;
}

void TestPlayback::endAdvancesWithoutWaitingForTick()
{
    QFETCH(bool, running);
    QFETCH(bool, atEnd);
    QFETCH(bool, advances);
    // Checks the window's own interval before the test replaces it.
    QCOMPARE(w->Timer1.interval(), 100);
    setList(3);
    curindex = 0;
    player->setFileName(QStringLiteral("/s/0.mpg"));
    player->duration = 2;
    // No tick may come during the test: any advance is the end's doing.
    w->Timer1.setInterval(24 * 3600 * 1000);
    if (running)
        w->Timer1.start();
    else
        w->Timer1.stop();
    QSignalSpy ticks(&w->Timer1, &QTimer::timeout);
    // Drops what the setup logged, so that an empty log below means the report led to nothing.
    player->calls.clear();
    if (atEnd) {
        player->finish();
    } else {
        // Sends the report at 0.5 of 2 seconds, so the handler has to look at the position and not
        // just trust the signal.
        player->position = 0.5;
        emit player->ended();
    }
    QCOMPARE(ticks.count(), 0);
    if (advances) {
        QCOMPARE(player->FileName(), QStringLiteral("/s/1.mpg"));
        QCOMPARE(curindex, qint16(1));
        QCOMPARE(w->listMain->listIndex(), 1);
        QVERIFY(player->playing);
        QVERIFY(w->Timer5.isActive());
        QVERIFY(w->Timer1.isActive());
    } else {
        QVERIFY(player->calls.isEmpty());
        QCOMPARE(curindex, qint16(0));
        QCOMPARE(w->Timer1.isActive(), running);
    }
}

void TestPlayback::endRunsTheTicksOwnSteps()
{
    // The same end, met once by a tick and once by the player's report, must
    // lead to the same calls, wrapping after the last entry alike.
    auto run = [this](bool byTick) {
        // Both runs share one window, so each starts by putting list, index, timers and log into
        // the same state. Timer5 is stopped to show whether the advance starts it.
        reset();
        setList(2);
        curindex = 1;
        w->Timer5.stop();
        w->Timer1.setInterval(24 * 3600 * 1000);
        w->Timer1.start();
        player->calls.clear();
        if (byTick) {
            player->position = player->duration = 3;
            w->Timer1_Timer();
        } else {
            player->duration = 3;
            player->finish();
        }
        return std::make_tuple(player->calls, int(curindex), w->listMain->listIndex(),
                               w->Timer5.isActive());
    };
    const auto byTick = run(true);
    const auto byEnd = run(false);
    // The tick's calls are held against a written list first; otherwise two runs that both did
    // nothing would compare equal. From index 1 of two entries the advance wraps to 0.
    QCOMPARE(std::get<0>(byTick), QStringList({"FileName=/s/0.mpg", "Play", "setFocus"}));
    QCOMPARE(byEnd, byTick);
}

// A single file becomes a list of one with a blank title, and goes to the player through Open. A
// later cancel opens it again, because the dialog still holds the name from the earlier choice.
void TestPlayback::openFileAndCancelReopensEarlier()
{
    rig->answers << QStringLiteral("/media/first.mpg");
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QCOMPARE(listfiles, QStringList{"/media/first.mpg"});
    QCOMPARE(w->fraList->title(), QString());
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Play"));
    QCOMPARE(player->calls.last(), QStringLiteral("Open=/media/first.mpg"));
    QVERIFY(w->Timer1.isActive());
    QVERIFY(!w->Timer5.isActive());
    QCOMPARE(w->listMain->listCount(), 1);

    player->calls.clear();
    rig->answers << std::nullopt;
    w->mnuOpenSingle->trigger();
    QCOMPARE(player->calls.last(), QStringLiteral("Open=/media/first.mpg"));
}

// With no earlier choice the dialog has no name to fall back on, so a cancel must leave the fresh
// window as it was.
void TestPlayback::openFileCancelledFirstTime()
{
    rig->answers << std::nullopt;
    w->mnuOpenSingle_Click();
    QVERIFY(listfiles.isEmpty());
    QCOMPARE(w->listMain->listCount(), 0); // no empty row
    QCOMPARE(w->fraList->title(), QStringLiteral("未命名列表"));
    QVERIFY(!w->Timer1.isActive());
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Stop"));
    QVERIFY(player->calls.isEmpty());
}

void TestPlayback::openFileCancelledAfterListChoice()
{
    // The dialog still names the list: that is no file to play.
    QTemporaryDir dir;
    // Each entry in a list file ends with a carriage return. The file's name without its extension
    // becomes the list's title.
    const QString list = TestMedia::writeFile(dir, QStringLiteral("情歌.drb"), "/s/a.mpg\r");
    rig->answers << list;
    w->Command1_Click();
    QCOMPARE(w->fraList->title(), QStringLiteral("情歌"));
    player->calls.clear();

    rig->answers << std::nullopt;
    w->Command3_Click();
    QCOMPARE(w->CommonDialog1.FileName, list);
    QCOMPARE(listfiles, QStringList{"/s/a.mpg"});
    QCOMPARE(w->listMain->listCount(), 1);
    QCOMPARE(w->fraList->title(), QStringLiteral("情歌"));
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Stop"));
    // Still running from the opening of the list; the cancel neither stops nor restarts playback.
    QVERIFY(w->Timer1.isActive());
    QVERIFY(player->calls.isEmpty());
}

void TestPlayback::openList()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("情歌.drb"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("/s/a.mpg\r/s/b.mpg\r");
    f.close();
    rig->answers << std::nullopt; // first a cancel with no earlier choice
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(!w->Timer1.isActive());
    QVERIFY(rig->listNames.isEmpty());
    QCOMPARE(w->fraList->title(), QStringLiteral("未命名列表"));

    rig->answers << file;
    w->mnuOpenList->trigger();
    QCOMPARE(w->fraList->title(), QStringLiteral("情歌"));
    QCOMPARE(rig->listNames, QStringList{QStringLiteral("情歌")});
    // Opening a list names its first entry to the player but leaves the index before it, so the
    // next advance moves to entry 0 instead of skipping it.
    QCOMPARE(curindex, qint16(-1));
    QVERIFY(w->Timer1.isActive());
    QCOMPARE(player->FileName(), QStringLiteral("/s/a.mpg"));
    QVERIFY(!player->playing); // the advance starts it
}

// A movie was opened last, so the dialog names it. Neither a cancel nor the
// movie itself chosen as a list may touch the list, its name, the current
// entry or the advance.
void TestPlayback::openListLeavesAllWhenNothingRead_data()
{
    QTest::addColumn<bool>("chooseMovie");
    QTest::newRow("cancelled") << false;
    QTest::newRow("movie chosen as the list") << true;
}

void TestPlayback::openListLeavesAllWhenNothingRead()
{
    QFETCH(bool, chooseMovie);
    QVERIFY(TestMedia::ffmpegAvailable());
    QTemporaryDir dir;
    const QString movie = TestMedia::makeClip(dir, QStringLiteral("movie.mp4"), 1.0);
    QVERIFY(!movie.isEmpty());
    const QString list =
        TestMedia::writeFile(dir, QStringLiteral("情歌.drb"), "/s/a.mpg\r/s/b.mpg\r");
    rig->answers << list;
    w->Command1_Click();
    rig->answers << movie;
    w->Command3_Click();
    QCOMPARE(listfiles, QStringList{movie});
    // Title and index are given values that opening a list would overwrite, so any partial reload
    // shows up.
    w->fraList->setTitle(QStringLiteral("我的歌"));
    curindex = 0;
    const QStringList namesBefore = rig->listNames;
    player->calls.clear();

    // The advance must come back as it was found, running or stopped. Each round opens its own
    // dialog and so queues its own answer.
    for (bool advancing : {true, false}) {
        advancing ? w->Timer1.start() : w->Timer1.stop();
        rig->answers << (chooseMovie ? std::optional<QString>(movie) : std::nullopt);
        w->Command1_Click();
        QCOMPARE(w->CommonDialog1.FileName, movie);
        QCOMPARE(listfiles, QStringList{movie});
        QVERIFY(haslist);
        QCOMPARE(w->listMain->listCount(), 1);
        QCOMPARE(w->fraList->title(), QStringLiteral("我的歌"));
        QCOMPARE(rig->listNames, namesBefore);
        QCOMPARE(curindex, qint16(0));
        QCOMPARE(w->Timer1.isActive(), advancing);
        QVERIFY(player->calls.isEmpty());
    }
    // One message for each of the two rounds when the movie is chosen, none for a cancel.
    QCOMPARE(rig->messages.size(), chooseMovie ? 2 : 0);
    for (const messagebox::Shown &box : std::as_const(rig->messages))
        QCOMPARE(box.prompt, QStringLiteral("不是播放列表文件:") + movie);
}

// The player goes on to the next entry named by itself: while the dialog is
// up the advance is stopped, so nothing is named; afterwards the entry the
// advance will play is.
void TestPlayback::listDialogNamesNoNextEntry()
{
    QTemporaryDir dir;
    const QString list = TestMedia::writeFile(dir, QStringLiteral("l.drb"), "/t/x.mpg\r/t/y.mpg\r");
    setList(3);
    curindex = 0;
    // Captured by reference: empty means cancel, and assigning it later changes what the next
    // dialog returns.
    std::optional<QString> answer;
    // A marker that differs from an empty hint, so a dialog that never opened cannot pass for one
    // that saw no name.
    QString named = QStringLiteral("(no dialog)");
    w->CommonDialog1.setResponder([&](const CommonDialog::Request &) {
        named = player->hint;
        return answer;
    });
    w->Timer1.start();
    w->hintNext();
    QCOMPARE(player->hint, QStringLiteral("/s/1.mpg"));
    w->Command1_Click(); // cancelled
    QCOMPARE(named, QString());
    QCOMPARE(player->hint, QStringLiteral("/s/1.mpg"));

    w->Timer1.stop();
    w->Command1_Click(); // cancelled with the advance stopped: stays so
    QCOMPARE(player->hint, QString());

    w->Timer1.start();
    w->hintNext();
    answer = list;
    w->Command1_Click();
    QCOMPARE(named, QString());
    // The new list starts before its first entry, so the next one to play is x, not y.
    QCOMPARE(player->hint, QStringLiteral("/t/x.mpg"));
}

void TestPlayback::doubleClick()
{
    setList(4);
    w->listMain->setListIndex(-1);
    w->listMain_DblClick();
    QVERIFY(player->calls.count() == 1); // only the rebuild's FileName: no row, nothing

    // Stops first, so that the title and timers checked below are the double click's own doing.
    w->imgBot_Click(2);
    w->listMain->setListIndex(2);
    w->listMain_DblClick();
    QCOMPARE(player->FileName(), QStringLiteral("/s/2.mpg"));
    QCOMPARE(curindex, qint16(2));
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Play"));
    // Unlike a click on the play button, this way of starting leaves all the buttons shown, and no
    // setFocus follows Play.
    for (ImageButton *b : w->imgBot)
        QVERIFY(!b->isHidden());
    QVERIFY(w->Timer1.isActive() && w->Timer5.isActive());
    QCOMPARE(player->calls.last(), QStringLiteral("Play"));
}

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
