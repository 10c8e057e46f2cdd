// 切歌 through the real main window, player and clips: the advance takes the
// next entry by its own steps.
#include "mainrig.h"
#include "player/frmmain.h"
#include "player/karaokemenu.h"
#include "player/mpvplayer.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Module1;

class TestKaraokeSkip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void skipGoesToTheNextRow_data();
    void skipGoesToTheNextRow();
    void afterStopSkipOnlyEndsTheFile();

private:
    void start(int row);
    QWidget *picture() const;

    QTemporaryDir dir;
    QStringList clips;
    std::unique_ptr<MainRig> rig;
    FrmMain *w = nullptr;
    MediaPlayer *player = nullptr;
};

void TestKaraokeSkip::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        clips << TestMedia::makeClip(dir, QStringLiteral("clip%1.mp4").arg(i), 4.0, colours[i],
                                     true, QSize(160, 120));
        QVERIFY(!clips.last().isEmpty());
    }
}

void TestKaraokeSkip::init()
{
    // The picture widget the user has, without sound.
    MpvPlayer::Options options;
    options.nullAudio = true;
    options.video = MpvPlayer::Options::Video::Software;
    player = new MpvPlayer(options);
    rig = std::make_unique<MainRig>(player, MainRig::Ticks::LabelsRunning);
    w = rig->main.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (const QString &c : clips)
        addfile(c);
    refreshview(QStringLiteral("List"));
}

void TestKaraokeSkip::cleanup()
{
    rig.reset();
}

QWidget *TestKaraokeSkip::picture() const
{
    return player->widget();
}

void TestKaraokeSkip::start(int row)
{
    w->listMain->setListIndex(row);
    w->listMain_DblClick();
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 0.3; }, 5000));
}

void TestKaraokeSkip::skipGoesToTheNextRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("next");
    QTest::newRow("0 to 1") << 0 << 1;
    QTest::newRow("last to 0") << 2 << 0;
}

void TestKaraokeSkip::skipGoesToTheNextRow()
{
    QFETCH(int, row);
    QFETCH(int, next);
    start(row);
    QCOMPARE(player->FileName(), clips.at(row));
    QVERIFY(w->Timer1.isActive());
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(picture(), Qt::Key_N);
    QTRY_COMPARE_WITH_TIMEOUT(player->FileName(), clips.at(next), 2000);
    // Well before the clip's own end.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w->listMain->listIndex(), next);
    QCOMPARE(curindex, qint16(next));
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 0.2; }, 5000));
    QVERIFY(player->CurrentPosition() < player->Duration());
}

void TestKaraokeSkip::afterStopSkipOnlyEndsTheFile()
{
    start(1);
    w->imgBot_Click(2); // Stop
    QVERIFY(!w->Timer1.isActive());
    QTest::keyClick(picture(), Qt::Key_N);
    QCOMPARE(player->CurrentPosition(), player->Duration());
    QVERIFY(player->Duration() > 3.9);
    QTest::qWait(500);
    QCOMPARE(player->FileName(), clips.at(1));
    QCOMPARE(w->listMain->listIndex(), 1);
    QCOMPARE(curindex, qint16(1));
}

QTEST_MAIN(TestKaraokeSkip)
#include "tst_karaokeskip.moc"
