/*
 * Drives the main window through its widgets, with a FakePlayer in place of a real one, and
 * compares what the user would see with what the player was told. init() gives each test a freshly
 * shown window and cleanup() destroys it, so no state passes from one test to the next. Tests with
 * a _data() partner run once per row. Positions are written in twips and converted by ui::px() and
 * ui::rect(), the seenwhole helpers judge the layout, and timer ticks that matter are called by
 * hand.
 */
#include "fakeplayer.h"
#include "platform/ui.h"
#include "player/frmmain.h"
#include "player/widgets.h"
#include "playlist/listview.h"
#include "seenwhole.h"
#include "startup/storewiring.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each row of those
    // with data.
    void init();
    void cleanup();
    void startState();
    void geometry_data();
    void geometry();
    void seenWhole();
    void captionsAndMenu();
    void captionScrollsBack_data();
    void captionScrollsBack();
    void accessKeys_data();
    void accessKeys();
    void exitClosesOtherWindows_data();
    void exitClosesOtherWindows();
    void fullScreenKeys();
    void volumeReachesPlayer();
    void contentsStayOnResize();
    void shrinksBelowDesignSize();
    void transportClickIsPressAndRelease_data();
    void transportClickIsPressAndRelease();

private:
    // The same object that init() passes to FrmMain, kept to read what reached the player. Use it
    // only while w is alive.
    FakePlayer *player = nullptr;
    std::unique_ptr<FrmMain> w;
};

void TestFrmMain::init()
{
    player = new FakePlayer;
    w = std::make_unique<FrmMain>(player);
    wireStore(w.get(), nullptr);
    // The buttons open dialogs: the user cancels them.
    w->CommonDialog1.setResponder([](const CommonDialog::Request &) { return std::nullopt; });
    w->show();
    // Later checks depend on isVisible(), focus and mouse positions, so the window must be on
    // screen first. If this fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void TestFrmMain::cleanup()
{
    w.reset();
}

void TestFrmMain::startState()
{
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Stop"));
    QVERIFY(w->imgBot[0]->isVisible());
    QVERIFY(w->imgBot[1]->isVisible());
    QVERIFY(!w->imgBot[2]->isVisible()); // Stop looks down
    QVERIFY(w->imgStopDown->isVisible());
    QCOMPARE(w->lblPast->text(), QStringLiteral("00:00"));
    QCOMPARE(w->lblTotal->text(), QStringLiteral("00:00"));
    // One length in two units: lblPosWidth() gives 15.0 where the widget itself is 1 pixel wide.
    QCOMPARE(w->lblPosWidth(), 15.0);
    QCOMPARE(w->lblPos->width(), 1);
    QCOMPARE(w->listMain->listCount(), 0);
    QCOMPARE(w->fraList->title(), QStringLiteral("未命名列表"));
    // With nothing playing, Timer4 and Timer6 run already, while Timer1 and Timer5 are idle.
    // Timer6 scrolls the window title.
    QVERIFY(w->Timer4.isActive());
    QVERIFY(w->Timer6.isActive());
    QVERIFY(!w->Timer1.isActive());
    QVERIFY(!w->Timer5.isActive());
    QCOMPARE(w->Timer1.interval(), 100);
    QCOMPARE(w->Timer4.interval(), 1000);
    QCOMPARE(w->Timer5.interval(), 100);
    QCOMPARE(w->Timer6.interval(), 250);
    QCOMPARE(player->FileName(), QString());
    QCOMPARE(w->windowTitle(), QStringLiteral("Quillsong"));
}

void TestFrmMain::geometry_data()
{
    // Each rectangle is relative to the control's own parent, so listMain at 120,360 is measured
    // from fraList's corner, not the window's. The outer frames line up: fraPlay ends at 2040 +
    // 4815 = 6855, as Frame2 does at 6120 + 735.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("fraPlay") << "fraPlay" << QRect(2040, 3840, 4815, 735);
    QTest::newRow("imgBot(1)") << "imgBot1" << QRect(360, 360, 240, 240);
    QTest::newRow("lblLen") << "lblLen" << QRect(840, 360, 2415, 255);
    QTest::newRow("lblPast") << "lblPast" << QRect(3240, 360, 735, 255);
    QTest::newRow("lblTotal") << "lblTotal" << QRect(4080, 360, 615, 255);
    QTest::newRow("fraList") << "fraList" << QRect(2040, 4680, 3975, 2175);
    QTest::newRow("listMain") << "listMain" << QRect(120, 360, 3735, 1710);
    QTest::newRow("Frame2") << "Frame2" << QRect(6120, 4680, 735, 2175);
    QTest::newRow("ucEQPro1") << "ucEQPro1" << QRect(120, 360, 450, 1575);
    QTest::newRow("Command1") << "Command1" << QRect(2040, 6960, 1215, 255);
    QTest::newRow("Command4") << "Command4" << QRect(5640, 6960, 1095, 255);
}

void TestFrmMain::geometry()
{
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    const QHash<QString, QWidget *> controls{
        {"fraPlay", w->fraPlay},   {"imgBot1", w->imgBot[1]}, {"lblLen", w->lblLen},
        {"lblPast", w->lblPast},   {"lblTotal", w->lblTotal}, {"fraList", w->fraList},
        {"listMain", w->listMain}, {"Frame2", w->Frame2},     {"ucEQPro1", w->ucEQPro1},
        {"Command1", w->Command1}, {"Command4", w->Command4}};
    // An unknown name gives a null pointer, so a row whose name is missing from the table fails on
    // the next line instead of crashing.
    QWidget *c = controls.value(control);
    QVERIFY(c);
    QCOMPARE(c->geometry(), ui::rect(twips.x(), twips.y(), twips.width(), twips.height()));
}

// What the user sees at the first size: every control whole and clear of
// its frame's caption, none over another where the window shows them side by
// side, and every caption in full.
void TestFrmMain::seenWhole()
{
    using seenwhole::Named;
    // The video area is looked up by position: a point 20 pixels inside its top left corner at
    // 2040,120 twips.
    QWidget *picture = w->centralWidget()->childAt(ui::px(2040) + 20, ui::px(120) + 20);
    QVERIFY(picture);
    // childAt() returns the innermost widget at a point. Its geometry can be compared with the
    // other client controls only if it is a direct child of the central widget.
    QCOMPARE(picture->parentWidget(), w->centralWidget());
    QCOMPARE(w->centralWidget()->size(), QSize(ui::px(9240), ui::px(7695)));
    // Direct children of the central widget, so their rectangles share one coordinate system, as
    // overlapping() requires.
    const QList<Named> client{
        {"MediaPlayer1", picture}, {"fraPlay", w->fraPlay},   {"fraList", w->fraList},
        {"Frame2", w->Frame2},     {"Command1", w->Command1}, {"Command2", w->Command2},
        {"Command3", w->Command3}, {"Command4", w->Command4}, {"Label2", w->Label2}};
    // In fraPlay, left to right: the buttons, the bar's track, the times.
    const QList<Named> transport{{"imgBot(0)", w->imgBot[0]},     {"imgBot(1)", w->imgBot[1]},
                                 {"imgStopDown", w->imgStopDown}, {"lblLen", w->lblLen},
                                 {"lblPast", w->lblPast},         {"Label4", w->Label4},
                                 {"lblTotal", w->lblTotal}};
    // Checked for lying inside their holders but kept out of the overlap check, which compares
    // bare rectangles. listMain and ucEQPro1 both sit at 120,360, each in its own frame, and would
    // be reported as overlapping.
    const QList<Named> inFrames{{"lblPos", w->lblPos},
                                {"listMain", w->listMain},
                                {"ucEQPro1", w->ucEQPro1},
                                {"imgPlayDown", w->imgPlayDown},
                                {"imgPauseDown", w->imgPauseDown}};
    // notInside() measures each control against its own parent, so controls from different frames
    // can go in one list.
    for (const QList<Named> &group : {client, transport + inFrames})
        QVERIFY2(seenwhole::notInside(group).isEmpty(), qPrintable(seenwhole::notInside(group)));
    for (const QList<Named> &group : {client, transport})
        QVERIFY2(seenwhole::overlapping(group).isEmpty(),
                 qPrintable(seenwhole::overlapping(group)));
    // Controls without a caption can stay in the list, since clipped() passes over them.
    const QList<Named> captioned = client + transport;
    QVERIFY2(seenwhole::clipped(captioned).isEmpty(), qPrintable(seenwhole::clipped(captioned)));
}

void TestFrmMain::captionsAndMenu()
{
    QCOMPARE(w->Command1->text(), QStringLiteral("打开列表(&O)"));
    QCOMPARE(w->Command2->text(), QStringLiteral("编辑列表(&E)"));
    QCOMPARE(w->Command3->text(), QStringLiteral("打开文件(&P)"));
    QCOMPARE(w->Command4->text(), QStringLiteral("退出(&E)"));
    QCOMPARE(w->Label2->text(), QStringLiteral("按ALT+Enter实现全屏幕"));
    QCOMPARE(w->Frame2->title(), QStringLiteral("音量"));
    QCOMPARE(w->mnuOpenList->text(), QStringLiteral("打开列表(&W)"));
    QCOMPARE(w->mnuEdit->text(), QStringLiteral("编辑列表(&E)"));
    QCOMPARE(w->mnuOpenSingle->text(), QStringLiteral("打开一个文件(&O)"));
    QCOMPARE(w->ddd->text(), QStringLiteral("关于作者(&Z)"));
    QCOMPARE(w->dd->text(), QStringLiteral("退出(&E)"));
    QStringList menus;
    // Collected in menu bar order, so the comparison checks the order of the entries as well as
    // their texts.
    for (QAction *a : w->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, QStringList({"播放", "关于(&A)", "退出(&E)"}));
    // Label2 is sized to its text and shows the window through it.
    QCOMPARE(w->Label2->pos(), QPoint(ui::px(3240), ui::px(7320)));
    QCOMPARE(w->Label2->size(), w->Label2->sizeHint());
}

void TestFrmMain::captionScrollsBack_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("afterOne");
    // Each tick moves the first character to the end. A caption of one character therefore looks
    // the same after a tick.
    QTest::newRow("title") << QStringLiteral("Quillsong") << QStringLiteral("uillsongQ");
    QTest::newRow("chinese") << QStringLiteral("卡拉OK") << QStringLiteral("拉OK卡");
    QTest::newRow("one character") << QStringLiteral("Q") << QStringLiteral("Q");
}

void TestFrmMain::captionScrollsBack()
{
    QFETCH(QString, caption);
    QFETCH(QString, afterOne);
    w->Timer6.stop(); // ticks are driven by hand
    w->setWindowTitle(caption);
    w->Timer6_Timer();
    QCOMPARE(w->windowTitle(), afterOne);
    // One tick has been made already, so the loop brings the total to the caption's length: nine
    // for "Quillsong", one for "Q", where the loop body does not run.
    for (qsizetype i = 1; i < caption.size(); ++i) {
        w->Timer6_Timer();
        // The last tick is left out because it is the one that restores the caption. For
        // "Quillsong" the title must differ after ticks 2 to 8 and match after tick 9.
        if (caption.size() > 1 && i < caption.size() - 1)
            QVERIFY(w->windowTitle() != caption);
    }
    QCOMPARE(w->windowTitle(), caption);
}

void TestFrmMain::accessKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    // Alt+E has no row: Command2 and Command4 both carry it, and Qt does not click a button for an
    // ambiguous shortcut.
    QTest::newRow("Alt+O") << int(Qt::Key_O) << "Command1";
    QTest::newRow("Alt+P") << int(Qt::Key_P) << "Command3";
}

void TestFrmMain::accessKeys()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    QPushButton *b = button == "Command1" ? w->Command1 : w->Command3;
    QSignalSpy clicked(b, &QPushButton::clicked);
    // Qt delivers shortcuts to the active window, so the key press has to wait for activation.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key(key), Qt::AltModifier);
    // Qt animates a button pressed by its shortcut, so clicked can arrive after keyClick() has
    // returned. The file dialog this may open is cancelled by the responder set in init().
    QTRY_COMPARE(clicked.count(), 1);
}

void TestFrmMain::exitClosesOtherWindows_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Command4") << 0;
    QTest::newRow("menu dd") << 1;
    QTest::newRow("close box") << 2;
}

void TestFrmMain::exitClosesOtherWindows()
{
    QFETCH(int, how);
    // Plain top-level widgets that FrmMain has no pointer to. They close only if leaving the
    // program reaches windows beyond its own.
    QWidget editor, about;
    editor.show();
    about.show();
    // Sets the player going, so that the last check proves it was stopped by the exit and was not
    // idle all along.
    player->Play();
    if (how == 0)
        QTest::mouseClick(w->Command4, Qt::LeftButton);
    else if (how == 1)
        w->dd->trigger();
    else
        w->close();
    QVERIFY(!editor.isVisible());
    QVERIFY(!about.isVisible());
    QVERIFY(!w->isVisible());
    // All four must be off, since a tick after closing would act on a window the user has left.
    for (QTimer *t : {&w->Timer1, &w->Timer4, &w->Timer5, &w->Timer6})
        QVERIFY(!t->isActive());
    QVERIFY(!player->playing);
}

void TestFrmMain::fullScreenKeys()
{
    QWidget *target = w->centralWidget()->childAt(ui::px(2040) + 20, ui::px(120) + 20);
    QVERIFY(target);
    // Remembered before the first switch, to show that leaving full screen restores the exact
    // place.
    const QRect placed = target->geometry();
    target->setFocus();
    // Key_Return is the main key and Key_Enter the one on the keypad; both must work with Alt.
    QTest::keyClick(target, Qt::Key_Return, Qt::AltModifier);
    QVERIFY(w->isVideoFullScreen());
    QCOMPARE(target->geometry(), w->centralWidget()->rect());
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!w->isVideoFullScreen());
    // Back where it was, clear of fraPlay.
    QCOMPARE(target->geometry(), placed);
    QVERIFY(!placed.intersects(w->fraPlay->geometry()));
    // The first round left with Escape; this one enters with the keypad key and leaves with
    // Alt+Return, so the combination works as a switch both ways.
    QTest::keyClick(target, Qt::Key_Enter, Qt::AltModifier);
    QVERIFY(w->isVideoFullScreen());
    QTest::keyClick(target, Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!w->isVideoFullScreen());
}

void TestFrmMain::volumeReachesPlayer()
{
    w->ucEQPro1->setValue(40);
    QCOMPARE(player->volume(), 40);
    // Out of range on purpose: 250 is cut to 100 in the control, and the player gets the cut
    // value.
    w->ucEQPro1->setValue(250);
    QCOMPARE(w->ucEQPro1->value(), 100);
    QCOMPARE(player->volume(), 100);
    w->ucEQPro1->setFocus();
    // The control has its loud end at the top: End goes to 0, Up adds 5, and a click 6 pixels
    // below the top edge gives 100.
    QTest::keyClick(w->ucEQPro1, Qt::Key_End);
    QCOMPARE(player->volume(), 0);
    QTest::keyClick(w->ucEQPro1, Qt::Key_Up);
    QCOMPARE(player->volume(), 5);
    const QRect r = w->ucEQPro1->rect();
    QTest::mouseClick(w->ucEQPro1, Qt::LeftButton, {}, QPoint(r.center().x(), 6));
    QCOMPARE(player->volume(), 100);
}

void TestFrmMain::contentsStayOnResize()
{
    const QRect before = w->fraList->geometry();
    // Growing the window adds empty room and neither moves nor stretches the controls; they keep
    // their distance from the top left corner.
    w->resize(w->width() + 200, w->height() + 150);
    QCOMPARE(w->fraList->geometry(), before);
    QCOMPARE(w->Command4->geometry(), ui::rect(5640, 6960, 1095, 255));
}

void TestFrmMain::shrinksBelowDesignSize()
{
    // Also after a trip to full screen, which must not bring a minimum back.
    for (int round = 0; round < 2; ++round) {
        // Far smaller than the contents: fraList starts at 4680 twips, below the 2000 left, yet
        // its geometry must stay as it was.
        const QSize small(ui::px(3000), ui::px(2000));
        w->resize(small);
        // The window system may apply a resize later, so the size is polled. A leftover minimum
        // size would keep it from being reached.
        QTRY_COMPARE(w->size(), small);
        QVERIFY(w->centralWidget()->width() <= small.width());
        QCOMPARE(w->fraList->geometry(), ui::rect(2040, 4680, 3975, 2175));
        QCOMPARE(w->Command4->geometry(), ui::rect(5640, 6960, 1095, 255));
        // Prepares the second round, where the same shrink is tried after entering and leaving
        // full screen.
        w->setVideoFullScreen(true);
        w->setVideoFullScreen(false);
    }
}

void TestFrmMain::transportClickIsPressAndRelease_data()
{
    // Where the mouse goes between press and release, in the image's pixels
    // (an image is 16 px square), and whether that is a click.
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("click");
    // Inside means coordinates 0 to 15. A release at 14,13 counts and one at 30,8 does not;
    // leaving the image on the way does no harm if the mouse is back at 8,8 for the release.
    QTest::newRow("press and release") << QList<QPoint>() << QPoint(8, 8) << true;
    QTest::newRow("within the image") << QList<QPoint>{{2, 3}} << QPoint(14, 13) << true;
    QTest::newRow("dragged off") << QList<QPoint>{{30, 8}} << QPoint(30, 8) << false;
    QTest::newRow("dragged off and released onto the next image")
        << QList<QPoint>{{20, 8}} << QPoint(24, 8) << false;
    QTest::newRow("dragged off and back")
        << QList<QPoint>{{8, -20}, {8, 8}} << QPoint(8, 8) << true;
}

void TestFrmMain::transportClickIsPressAndRelease()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(bool, click);
    // In the stopped state that init() leaves, this image is visible and can take the press.
    ImageButton *play = w->imgBot[0];
    QSignalSpy clicked(play, &ImageButton::clicked);
    QTest::mousePress(play, Qt::LeftButton, {}, QPoint(8, 8));
    // Nothing happens on the press itself.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(w->fraPlay->title(), QStringLiteral("Stop"));
    for (const QPoint &p : moves)
        QTest::mouseMove(play, p);
    QTest::mouseRelease(play, Qt::LeftButton, {}, release);
    // The signal, the frame's title and the hidden image are checked together, so a click that was
    // signalled but had no effect fails too.
    QCOMPARE(clicked.count(), click ? 1 : 0);
    QCOMPARE(w->fraPlay->title(), click ? QStringLiteral("Play") : QStringLiteral("Stop"));
    QCOMPARE(play->isHidden(), click);
    // A release without a press over the image, and a right click, do nothing.
    if (!click) {
        // The earlier press ended with its own release, so this release over the image has no
        // press to complete. Rows that clicked skip this part, since their count is already 1 and
        // the image is hidden.
        QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseClick(play, Qt::RightButton, {}, QPoint(8, 8));
        QCOMPARE(clicked.count(), 0);
    }
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
