// The picture's karaoke menu and keys, on the main window with a fake player.
#include "fakeplayer.h"
#include "mainrig.h"
#include "player/frmmain.h"
#include "player/karaokemenu.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>

// Sends keys, menu actions and player signals to a main window and checks which player commands
// run and which texts appear over the picture. The player is a fake that records commands in calls
// and on-screen texts in shownTexts. The two logs are often compared whole, so an extra entry
// fails a test just as a missing one does. init builds a new window for each test and data row, so
// key, channels and track start afresh. In the data rows an empty string stands for no command or
// no text.
class TestKaraokeMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void keysLeaveFullScreenKeysAlone();
    void keyStopsAtItsLimits();
    void menuShowsStateAndRunsCommands();
    void keysWhereverTheFocusIs_data();
    void keysWhereverTheFocusIs();
    void playMenuHasTheCommands();
    void trackTexts_data();
    void trackTexts();
    void channelsCycle();
    void accompanimentFoundIsSaid_data();
    void accompanimentFoundIsSaid();
    void trackOfANewFile_data();
    void trackOfANewFile();

private:
    // The widget that the menu belongs to, where the tests send their keys and the context menu
    // event. The cast is unchecked, so the menu's parent has to be a widget.
    QWidget *picture() const
    {
        return menu->parent() ? static_cast<QWidget *>(menu->parent()) : nullptr;
    }

    std::unique_ptr<MainRig> rig;
    // This pointer and the two below are borrowed from what the rig holds. init sets them again
    // for each test, and they must not be used once cleanup has reset the rig.
    FrmMain *w = nullptr;
    FakePlayer *player = nullptr;
    KaraokeMenu *menu = nullptr;
};

void TestKaraokeMenu::init()
{
    rig = std::make_unique<MainRig>(nullptr, MainRig::Ticks::LabelsRunning);
    w = rig->main.get();
    player = rig->player;
    // With two tracks the texts name 原唱 and 伴唱, which many of the expected strings rely on.
    player->trackCount = 2;
    menu = w->findChild<KaraokeMenu *>();
    // The tests use this pointer without looking, so a window without a KaraokeMenu has to stop
    // here.
    QVERIFY(menu);
    // The tests on focus and full screen need a window that is shown.
    w->show();
}

void TestKaraokeMenu::cleanup()
{
    rig.reset();
}

void TestKaraokeMenu::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("startKey");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("shown");
    const int none = Qt::NoModifier;
    // B keeps track 1/2 and turns the wording to 伴唱, while V in the next row moves on to track
    // 2/2, which is called 伴唱 by its number.
    QTest::newRow("B") << int(Qt::Key_B) << none << 0 << "toggleVoice"
                       << "伴唱 · 音轨 1/2";
    QTest::newRow("V") << int(Qt::Key_V) << none << 0 << "nextAudioTrack"
                       << "伴唱 · 音轨 2/2";
    QTest::newRow("C") << int(Qt::Key_C) << none << 0 << "nextChannels"
                       << "左声道";
    // Plus arrives with Shift on many keyboards, with the keypad modifier from the number block,
    // and as a bare = when Shift is left out. All three must raise the key by one.
    QTest::newRow("+") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 0 << "key=1"
                       << "升调 +1";
    QTest::newRow("=") << int(Qt::Key_Equal) << none << 2 << "key=3"
                       << "升调 +3";
    // One step up from -1 gives 0, which is shown as 原调 and not as a signed number.
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << -1 << "key=0"
                              << "原调";
    QTest::newRow("-") << int(Qt::Key_Minus) << none << 0 << "key=-1"
                       << "降调 -1";
    // From +4 the key returns to 0 in a single call, not in four steps.
    QTest::newRow("0") << int(Qt::Key_0) << none << 4 << "key=0"
                       << "原调";
    QTest::newRow("N") << int(Qt::Key_N) << none << 0 << "skip"
                       << "切歌";
    QTest::newRow("L") << int(Qt::Key_L) << none << 0 << "lyrics=0"
                       << "歌词：隐藏";
    // The window's own keys stay the window's.
    QTest::newRow("Alt+V") << int(Qt::Key_V) << int(Qt::AltModifier) << 0 << ""
                           << "";
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << 0 << ""
                            << "";
    QTest::newRow("P") << int(Qt::Key_P) << none << 0 << ""
                       << "";
}

void TestKaraokeMenu::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, startKey);
    QFETCH(QString, call);
    QFETCH(QString, shown);
    player->setKey(startKey);
    // Cleared after the start key is set, so that the comparison covers the key press alone.
    player->calls.clear();
    QTest::keyClick(picture(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(player->calls, call.isEmpty() ? QStringList() : QStringList{call});
    // shownTexts is not cleared above, so setting the start key directly on the player must not
    // have shown a text either.
    QCOMPARE(player->shownTexts, shown.isEmpty() ? QStringList() : QStringList{shown});
}

// Alt+Enter and Esc still switch full screen, and the keys work there too.
void TestKaraokeMenu::keysLeaveFullScreenKeysAlone()
{
    QTest::keyClick(picture(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(w->isVideoFullScreen());
    // Pressed between entering and leaving full screen, so it proves that the command runs there.
    // One press goes from stereo to the left channel.
    QTest::keyClick(picture(), Qt::Key_C);
    QCOMPARE(player->channels(), MediaPlayer::Channels::Left);
    QTest::keyClick(picture(), Qt::Key_Escape);
    QVERIFY(!w->isVideoFullScreen());
    QVERIFY(player->calls.contains(QStringLiteral("nextChannels")));
}

void TestKaraokeMenu::keyStopsAtItsLimits()
{
    // Eight presses from 0 would reach 8, but the key stops at 6. The text still has to say +6
    // after the presses that change nothing.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(picture(), Qt::Key_Equal);
    QCOMPARE(player->key(), 6);
    QCOMPARE(player->shownTexts.last(), QStringLiteral("升调 +6"));
    // Twelve presses lead from +6 to -6, and the other two must leave it there.
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(picture(), Qt::Key_Minus);
    QCOMPARE(player->key(), -6);
    QCOMPARE(player->shownTexts.last(), QStringLiteral("降调 -6"));
}

void TestKaraokeMenu::menuShowsStateAndRunsCommands()
{
    // Two steps go from stereo through left to right, and key 6 is the upper limit. The menu must
    // show 声道：右声道 and have 升调 disabled.
    player->nextChannels();
    player->nextChannels();
    player->setKey(6);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            picture()->mapToGlobal(QPoint(20, 20)));
    // sendEvent returns after the handler has finished, so the menu must open without blocking for
    // openMenu() to be read on the next line.
    QCoreApplication::sendEvent(picture(), &event);
    QMenu *shown = menu->openMenu();
    QVERIFY(shown);
    QStringList texts;
    QStringList enabled;
    for (QAction *a : shown->actions()) {
        if (a->isSeparator())
            continue;
        // Texts keep the key that follows the tab. The enabled list takes the part before it, so
        // 升调 can be looked up without its plus sign.
        texts << a->text();
        if (a->isEnabled())
            enabled << a->text().section(QLatin1Char('\t'), 0, 0);
    }
    QCOMPARE(texts,
             (QStringList{QStringLiteral("原唱/伴唱\tB"), QStringLiteral("原唱 · 音轨 1/2\tV"),
                          QStringLiteral("声道：右声道\tC"),
                          QStringLiteral("升调\t+"), QStringLiteral("降调\t-"),
                          QStringLiteral("原调（当前：升调 +6）\t0"), QStringLiteral("歌词\tL"),
                          QStringLiteral("切歌\tN")}));
    QVERIFY(!enabled.contains(QStringLiteral("升调"))); // at +6
    player->calls.clear();
    // 切歌 is the last action, as the list above has just confirmed.
    shown->actions().constLast()->trigger();
    QCOMPARE(player->calls, QStringList{QStringLiteral("skip")});
    shown->close();
    // The menu may be let go of after close() has returned, so the check repeats while events are
    // handled.
    QTRY_VERIFY(!menu->openMenu());
}

void TestKaraokeMenu::keysWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("runs");
    QTest::newRow("the list, just clicked") << "list" << true;
    QTest::newRow("a button") << "button" << true;
    QTest::newRow("the window itself") << "window" << true;
    QTest::newRow("full screen, focus in the list") << "full screen" << true;
    // A field where the key types text keeps it.
    QTest::newRow("a text field") << "text" << false;
}

void TestKaraokeMenu::keysWhereverTheFocusIs()
{
    QFETCH(QString, where);
    QFETCH(bool, runs);
    QWidget *target = w;
    QLineEdit *field = nullptr;
    // Both rows send the keys to the list. The full screen row differs in that the window is
    // switched first, while the target stays the same.
    if (where == u"list" || where == u"full screen") {
        target = w->listMain;
        if (where == u"full screen")
            w->setVideoFullScreen(true);
    } else if (where == u"button") {
        target = w->Command1;
    } else if (where == u"text") {
        // The central widget owns the field, so it goes with the window. A child added to a window
        // already on screen stays hidden until it is shown.
        field = new QLineEdit(w->centralWidget());
        field->show();
        target = field;
    }
    target->setFocus();
    // Setting the focus or switching to full screen must not count, so the log starts here.
    player->calls.clear();
    for (const Qt::Key key : {Qt::Key_V, Qt::Key_C, Qt::Key_Equal, Qt::Key_N})
        QTest::keyClick(target, key);
    const QStringList all{QStringLiteral("nextAudioTrack"), QStringLiteral("nextChannels"),
                          QStringLiteral("key=1"), QStringLiteral("skip")};
    // Where the keys run, all four commands must come in the order pressed. In the text field none
    // may run, and the four characters must all arrive, which gives vc=n.
    QCOMPARE(player->calls, runs ? all : QStringList());
    if (field)
        QCOMPARE(field->text(), QStringLiteral("vc=n"));
}

// The 播放 menu keeps its own items first, then the same commands with their
// keys, showing the state of the moment each time it opens.
void TestKaraokeMenu::playMenuHasTheCommands()
{
    QMenu *play = w->menuBar()->actions().constFirst()->menu();
    QVERIFY(play);
    QCOMPARE(play->title(), QStringLiteral("播放"));
    // Emitting the signal by hand brings the texts up to date without putting a popup on the
    // screen.
    emit play->aboutToShow(); // as it opens
    // Separators become a bar, so the comparison covers the grouping as well as the texts.
    const auto texts = [play] {
        QStringList texts;
        for (QAction *a : play->actions())
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return texts;
    };
    QStringList expected{w->mnuOpenList->text(),
                         w->mnuEdit->text(),
                         w->mnuOpenSingle->text(),
                         QStringLiteral("|"),
                         QStringLiteral("原唱/伴唱\tB"),
                         QStringLiteral("原唱 · 音轨 1/2\tV"),
                         QStringLiteral("声道：立体声\tC"),
                         QStringLiteral("|"),
                         QStringLiteral("升调\t+"),
                         QStringLiteral("降调\t-"),
                         QStringLiteral("原调（当前：原调）\t0"),
                         QStringLiteral("|"),
                         QStringLiteral("歌词\tL"),
                         QStringLiteral("切歌\tN")};
    QCOMPARE(texts(), expected);
    // Compares the action itself: an item that merely had the same text would not do.
    QCOMPARE(play->actions().at(0), w->mnuOpenList);
    player->calls.clear();
    // Positions count separators too: three items of the window, a bar at 3, voice and track at 4
    // and 5, then the channels at 6.
    play->actions().at(6)->trigger(); // 声道
    QCOMPARE(player->calls, QStringList{QStringLiteral("nextChannels")});
    QCOMPARE(player->shownTexts.last(), QStringLiteral("左声道"));
    emit play->aboutToShow();
    // Entry 6 is the one that may differ. The rest of the menu must read as it did before.
    expected[6] = QStringLiteral("声道：左声道\tC");
    QCOMPARE(texts(), expected);
}

void TestKaraokeMenu::channelsCycle()
{
    QStringList shown;
    // Four presses go once round the modes, and the last one has to arrive back at 立体声.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(picture(), Qt::Key_C);
        shown << player->shownTexts.last();
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("左声道"), QStringLiteral("右声道"),
                                 QStringLiteral("消原音"), QStringLiteral("立体声")}));
}

void TestKaraokeMenu::accompanimentFoundIsSaid_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("accompaniment");
    QTest::addColumn<QString>("shown");
    // Form 2 leads to a text about channels and form 3 to one about tracks. The accompaniment
    // counts from 0, so 1 means the right channel here and 音轨 2 in the last row.
    QTest::newRow("right channel") << 2 << 1 << "伴唱 · 自动：右声道为伴奏";
    QTest::newRow("left channel") << 2 << 0 << "伴唱 · 自动：左声道为伴奏";
    QTest::newRow("track 2") << 3 << 1 << "伴唱 · 自动：音轨 2 为伴奏";
}

void TestKaraokeMenu::accompanimentFoundIsSaid()
{
    QFETCH(int, form);
    QFETCH(int, accompaniment);
    QFETCH(QString, shown);
    emit player->accompanimentFound(form, accompaniment);
    QCOMPARE(player->shownTexts, QStringList{shown});
}

void TestKaraokeMenu::trackOfANewFile_data()
{
    QTest::addColumn<int>("tracksWhenChosen");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("tracksNow");
    QTest::addColumn<QString>("shown");
    QTest::newRow("accompaniment carried") << 2 << 1 << 2 << "伴唱 · 音轨 2/2";
    // Two presses choose track 3, which a file of two tracks lacks. The text gives the track
    // played instead, 1/2, and then names the missing one.
    QTest::newRow("track 3, file of 2") << 3 << 2 << 2 << "原唱 · 音轨 1/2（本歌没有音轨 3）";
    QTest::newRow("track 2, file of 1") << 2 << 1 << 1 << "音轨 1/1（本歌没有音轨 2）";
    // The chosen track exists, so no remark follows. With four tracks the words 原唱 and 伴唱 are left
    // out.
    QTest::newRow("track 3, file of 4") << 3 << 2 << 4 << "音轨 3/4";
    QTest::newRow("first track: nothing to say") << 2 << 0 << 2 << "";
    QTest::newRow("no sound") << 2 << 1 << 0 << "";
}

void TestKaraokeMenu::trackOfANewFile()
{
    QFETCH(int, tracksWhenChosen);
    QFETCH(int, presses);
    QFETCH(int, tracksNow);
    QFETCH(QString, shown);
    player->trackCount = tracksWhenChosen;
    // The presses are made while the player still has the first file's number of tracks. Each row
    // has fewer presses than tracks, so the choice never wraps and ends at 1 + presses.
    for (int i = 0; i < presses; ++i)
        player->nextAudioTrack();
    player->trackCount = tracksNow;
    // Drops whatever choosing the track may have shown, so the text compared comes from the
    // signal.
    player->shownTexts.clear();
    // The signal carries the chosen track, counted from 1, and not the one the new file plays.
    emit player->audioTracksKnown(1 + presses);
    QCOMPARE(player->shownTexts, shown.isEmpty() ? QStringList() : QStringList{shown});
}

void TestKaraokeMenu::trackTexts_data()
{
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("one track") << 1 << 1 << "音轨 1/1";
    // The words 原唱 and 伴唱 appear for a count of exactly two. One or three tracks give bare
    // numbers, and a count of 0 drops the slash and the total.
    QTest::newRow("singer") << 1 << 2 << "原唱 · 音轨 1/2";
    QTest::newRow("accompaniment") << 2 << 2 << "伴唱 · 音轨 2/2";
    QTest::newRow("three tracks") << 3 << 3 << "音轨 3/3";
    QTest::newRow("nothing loaded") << 1 << 0 << "音轨 1";
}

void TestKaraokeMenu::trackTexts()
{
    QFETCH(int, track);
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(KaraokeMenu::trackText(track, count), text);
}

QTEST_MAIN(TestKaraokeMenu)
#include "tst_karaokemenu.moc"
