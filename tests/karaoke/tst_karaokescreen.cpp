// The karaoke text over the picture and the picture's menu, on a real display.
// With QS_SCREENSHOT_DIR set, the screens are also written there as PNGs.
#include "mainrig.h"
#include "screengrab.h"
#include "player/frmmain.h"
#include "player/karaokemenu.h"
#include "player/mpvplayer.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Pixels that turned bright between two grabs of the picture: the clip is
// one dark colour, so these are the on-screen text.
int brightened(const QImage &before, const QImage &after)
{
    int count = 0;
    const int w = qMin(before.width(), after.width());
    const int h = qMin(before.height(), after.height());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (qGray(after.pixel(x, y)) - qGray(before.pixel(x, y)) > 80)
                ++count;
        }
    }
    return count;
}

// The height of the rows those pixels span.
int brightenedHeight(const QImage &before, const QImage &after)
{
    int top = -1, bottom = -1;
    const int w = qMin(before.width(), after.width());
    const int h = qMin(before.height(), after.height());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (qGray(after.pixel(x, y)) - qGray(before.pixel(x, y)) > 80) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

class TestKaraokeScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textShowsOverThePicture_data();
    void textShowsOverThePicture();
    void menuOverThePicture();
    void commandsInThePlayMenu();

private:
    QTemporaryDir dir;
    QString clip;
    std::unique_ptr<MainRig> rig;
    FrmMain *w = nullptr;
    MpvPlayer *player = nullptr;
};

void TestKaraokeScreen::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    clip = TestMedia::makeClip(dir, QStringLiteral("clip.mp4"), 20.0, QColor(0x20, 0x30, 0x60));
    QVERIFY(!clip.isEmpty());
}

void TestKaraokeScreen::init()
{
    MpvPlayer::Options options;
    options.nullAudio = true;
    player = new MpvPlayer(options);
    rig = std::make_unique<MainRig>(player, MainRig::Ticks::LabelsRunning);
    w = rig->main.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Module1::addfile(clip);
    Module1::refreshview(QStringLiteral("List"));
    w->listMain->setListIndex(0);
    w->listMain_DblClick();
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 0.5; }, 5000));
}

void TestKaraokeScreen::cleanup()
{
    rig.reset();
}

void TestKaraokeScreen::textShowsOverThePicture_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("window, 升调") << false << int(Qt::Key_Equal) << "karaoke-osd.png";
    QTest::newRow("full screen, 右声道") << true << int(Qt::Key_C) << "karaoke-osd-full.png";
}

void TestKaraokeScreen::textShowsOverThePicture()
{
    QFETCH(bool, fullScreen);
    QFETCH(int, key);
    QFETCH(QString, file);
    QWidget *picture = player->widget();
    QVERIFY(picture);
    if (fullScreen) {
        w->setVideoFullScreen(true);
        QTest::qWait(500);
    }
    const QImage before = screenOf(picture);
    QTest::keyClick(picture, Qt::Key(key));
    QTest::keyClick(picture, Qt::Key(key));
    QTest::qWait(400);
    const QImage shown = screenOf(picture);
    const int text = brightened(before, shown);
    QVERIFY2(text > 100, qPrintable(QString::number(text)));
    // The text grows with the picture: readable in the small window and
    // from a sofa in full screen, never a banner.
    const double share = double(brightenedHeight(before, shown)) / picture->height();
    QVERIFY2(share >= 0.07 && share <= 0.14,
             qPrintable(QStringLiteral("%1 px of %2").arg(share * picture->height()).arg(picture->height())));
    save(fullScreen ? shown : screenOf(w), file);
    // Gone after its two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(brightened(before, screenOf(picture)) < 10, 4000);
}

void TestKaraokeScreen::menuOverThePicture()
{
    QWidget *picture = player->widget();
    player->nextChannels();
    player->setKey(2);
    const QPoint at(picture->width() / 3, picture->height() / 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, picture->mapToGlobal(at));
    QCoreApplication::sendEvent(picture, &event);
    QMenu *menu = w->findChild<KaraokeMenu *>()->openMenu();
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(300);
    // The window with the menu over it, as the screen shows them.
    const QRect area = w->frameGeometry().united(menu->geometry());
    const QImage image =
        w->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QVERIFY(!image.isNull());
    save(image, QStringLiteral("karaoke-menu.png"));
    menu->close();
}

// The 播放 menu opened from the menu bar, with the karaoke commands and
// their keys below the window's own items.
void TestKaraokeScreen::commandsInThePlayMenu()
{
    QAction *playAction = w->menuBar()->actions().constFirst();
    w->menuBar()->setActiveAction(playAction);
    QMenu *menu = playAction->menu();
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(300);
    // Every item shows whole inside the menu.
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 14);
    for (QAction *a : actions)
        QVERIFY2(menu->rect().contains(menu->actionGeometry(a)), qPrintable(a->text()));
    QCOMPARE(actions.constLast()->text(), QStringLiteral("切歌\tN"));
    const QRect area = w->frameGeometry().united(menu->geometry());
    const QImage image =
        w->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QVERIFY(!image.isNull());
    save(image, QStringLiteral("karaoke-playmenu.png"));
    menu->close();
}

QTEST_MAIN(TestKaraokeScreen)
#include "tst_karaokescreen.moc"
