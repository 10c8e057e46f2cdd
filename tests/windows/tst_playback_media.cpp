#include "mainrig.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "player/widgets.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Module1;

// The playing handlers on real clips, played as fast as they decode.
class TestPlaybackMedia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listPlaysOverAndOver();
    void doubleClickSwitchesAndGoesOn();
    void pauseAndStopResume();
    void singleFileRepeats();
    void endStartsNextWithoutTick();

private:
    QString clip(int i) const { return clips.at(i); }
    void openList(int count);
    // The entries started, in order, until count of them have started.
    QStringList follow(int count);

    QTemporaryDir dir;
    QStringList clips;
    QString longClip;
    std::unique_ptr<MainRig> rig;
    FrmMain *w = nullptr;
};

void TestPlaybackMedia::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        clips << TestMedia::makeClip(dir, QStringLiteral("clip%1.mp4").arg(i), 1.0, colours[i]);
        QVERIFY(!clips.last().isEmpty());
    }
    longClip = TestMedia::makeClip(dir, QStringLiteral("long.mp4"), 4.0, Qt::white);
    QVERIFY(!longClip.isEmpty());
}

void TestPlaybackMedia::init()
{
    MpvPlayer::Options options;
    options.nullOutput = true;
    rig = std::make_unique<MainRig>(new MpvPlayer(options), MainRig::Ticks::LabelsRunning);
    w = rig->main.get();
}

void TestPlaybackMedia::cleanup()
{
    rig.reset();
}

void TestPlaybackMedia::openList(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += clip(i).toUtf8() + '\r';
    rig->answers << TestMedia::writeFile(dir, QStringLiteral("list%1.drb").arg(count), bytes);
    w->Command1_Click();
}

QStringList TestPlaybackMedia::follow(int count)
{
    QStringList started;
    QString last;
    QElapsedTimer clock;
    clock.start();
    while (started.size() < count && clock.elapsed() < 30000) {
        QTest::qWait(20);
        const QString now = w->MediaPlayer1->FileName();
        if (now != last && w->MediaPlayer1->Duration() > 0) {
            started << now;
            last = now;
            // The selection follows the entry that plays.
            if (w->listMain->listIndex() != curindex)
                return started << QStringLiteral("selection %1 != %2")
                                      .arg(w->listMain->listIndex())
                                      .arg(curindex);
        }
    }
    return started;
}

void TestPlaybackMedia::listPlaysOverAndOver()
{
    openList(3);
    QCOMPARE(w->fraList->title(), QStringLiteral("list3"));
    QCOMPARE(follow(5), QStringList({clip(0), clip(1), clip(2), clip(0), clip(1)}));
}

void TestPlaybackMedia::doubleClickSwitchesAndGoesOn()
{
    openList(4);
    QCOMPARE(follow(1), QStringList{clip(0)});
    w->listMain->setListIndex(2);
    w->listMain_DblClick();
    QCOMPARE(w->MediaPlayer1->FileName(), clip(2));
    QCOMPARE(follow(2), QStringList({clip(2), clip(3)}));
}

void TestPlaybackMedia::pauseAndStopResume()
{
    // In real time, so that a pause lands where it was asked for.
    MpvPlayer::Options options;
    options.nullOutput = true;
    options.untimed = false;
    rig.reset();
    rig = std::make_unique<MainRig>(new MpvPlayer(options), MainRig::Ticks::LabelsRunning);
    w = rig->main.get();
    rig->answers << longClip;
    w->Command3_Click();
    w->Timer1.stop();
    QTRY_VERIFY(w->MediaPlayer1->CurrentPosition() > 0.3);
    for (int button : {1, 2}) {
        w->imgBot_Click(button);
        const double asked = w->MediaPlayer1->CurrentPosition();
        QTest::qWait(100); // a frame already on its way may still land
        const double halted = w->MediaPlayer1->CurrentPosition();
        QVERIFY(halted - asked < 0.1);
        QTest::qWait(300);
        QCOMPARE(w->MediaPlayer1->CurrentPosition(), halted);
        w->Timer4_Timer(); // a second later the labels show where it halted
        QCOMPARE(w->lblPast->text(), FrmMain::timeText(halted));
        w->imgBot_Click(0);
        QTRY_VERIFY(w->MediaPlayer1->CurrentPosition() > halted);
        QVERIFY(w->MediaPlayer1->CurrentPosition() < halted + 1.0);
        w->imgBot_Click(1);
    }
    // After Stop the advance no longer moves on at the end.
    w->imgBot_Click(0);
    w->imgBot_Click(2);
    w->MediaPlayer1->seek(w->MediaPlayer1->Duration());
    w->MediaPlayer1->Play();
    QTRY_COMPARE(w->MediaPlayer1->CurrentPosition(), w->MediaPlayer1->Duration());
    QTest::qWait(300);
    QCOMPARE(w->MediaPlayer1->CurrentPosition(), w->MediaPlayer1->Duration());
    QVERIFY(!w->Timer1.isActive());
}

void TestPlaybackMedia::singleFileRepeats()
{
    QSignalSpy ended(w->MediaPlayer1, &MediaPlayer::ended);
    rig->answers << clip(1);
    w->Command3_Click();
    QTRY_VERIFY(ended.count() > 0);
    // The advance starts it again from the beginning.
    QTRY_VERIFY(w->MediaPlayer1->CurrentPosition() < w->MediaPlayer1->Duration() &&
                w->MediaPlayer1->Duration() > 0);
    QCOMPARE(w->MediaPlayer1->FileName(), clip(1));
    QCOMPARE(curindex, qint16(0));
}

void TestPlaybackMedia::endStartsNextWithoutTick()
{
    openList(2);
    // The tick that starts the list is given by hand; after that no tick
    // comes, so every later entry is started by the end of the one before.
    w->Timer1.setInterval(24 * 3600 * 1000);
    QSignalSpy ticks(&w->Timer1, &QTimer::timeout);
    w->Timer1_Timer();
    QCOMPARE(follow(4), QStringList({clip(0), clip(1), clip(0), clip(1)}));
    QCOMPARE(ticks.count(), 0);
    QVERIFY(w->Timer1.isActive());

    // Stopped, the end leaves the player at the end of its file.
    w->imgBot_Click(0);
    w->imgBot_Click(2);
    const QString last = w->MediaPlayer1->FileName();
    QSignalSpy ended(w->MediaPlayer1, &MediaPlayer::ended);
    w->MediaPlayer1->Play();
    QTRY_VERIFY(ended.count() > 0);
    QTest::qWait(200);
    QCOMPARE(w->MediaPlayer1->FileName(), last);
    QCOMPARE(w->MediaPlayer1->CurrentPosition(), w->MediaPlayer1->Duration());
}

QTEST_MAIN(TestPlaybackMedia)
#include "tst_playback_media.moc"
