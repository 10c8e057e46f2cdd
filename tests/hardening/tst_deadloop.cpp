// A list that loops over an entry on a share that stopped answering, left
// playing for 20 laps through the real main window and player: threads late
// in the run are what they were at lap 2, resident memory stops growing once
// the allocator has warmed up, and every lap plays the local songs. At a
// sound output the local songs also go through the hand-over every lap.
#include "deadfs.h"
#include "handovers.h"
#include "mainrig.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "procstatus.h"
#include "testmedia.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>

using namespace Module1;

class TestDeadLoop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loopOverDeadEntry_data();
    void loopOverDeadEntry();

private:
    QTemporaryDir m_dir;
    QStringList m_local;
    DeadFs m_fs;
};

void TestDeadLoop::initTestCase()
{
    if (!DeadFs::unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: ") + DeadFs::unavailable()));
    QVERIFY(TestMedia::ffmpegAvailable());
    m_local << TestMedia::makeClip(m_dir, QStringLiteral("red.mp4"), 0.4, Qt::red)
            << TestMedia::makeClip(m_dir, QStringLiteral("green.mp4"), 0.4, Qt::green);
    QVERIFY(!m_local.contains(QString()));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("share")));
}

void TestDeadLoop::cleanup()
{
    m_fs.abort();
    QVERIFY2(MpvPlayer::waitForRetired(10000), "an mpv instance was still stuck at the end");
}

void TestDeadLoop::loopOverDeadEntry_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("sound");
    QTest::newRow("its reads never answered") << false << false;
    QTest::newRow("the share answers nothing") << true << false;
    QTest::newRow("the share answers nothing, songs handed over") << true << true;
}

void TestDeadLoop::loopOverDeadEntry()
{
    QFETCH(bool, silent);
    QFETCH(bool, sound);
    QFile clip(m_local.first());
    QVERIFY(clip.open(QIODevice::ReadOnly));
    QString error;
    QVERIFY2(m_fs.mount(m_dir.filePath(QStringLiteral("share")),
                        {{QStringLiteral("song.mp4"), clip.readAll(), 0, false}}, false, &error),
             qPrintable(error));
    if (silent)
        m_fs.stopAnswering();

    MpvPlayer::Options options;
    options.video = MpvPlayer::Options::Video::Software;
    // Sound written to a file is a real output: mpv goes on to the next
    // local song by itself and the player takes it over.
    options.nullAudio = !sound;
    if (sound)
        options.pcmFile = m_dir.filePath(QStringLiteral("sound.pcm"));
    const HandOvers handOvers;
    MainRig rig(new MpvPlayer(options));
    rig.answers << TestMedia::writeFile(
        m_dir, QStringLiteral("loop.drb"),
        listFileBytes(QStringList{m_fs.filePath(QStringLiteral("song.mp4"))} + m_local));

    // A lap begins each time the advance starts the dead entry again. mpv's
    // decoder threads come and go with each file, so a lap's threads are the
    // fewest seen during it: the ones that stay.
    int laps = 0, localStarts = 0;
    QList<qint64> fewestThreads(21, std::numeric_limits<qint64>::max());
    qint64 resident10 = 0;
    int last = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (laps > 0 && laps <= 20)
            fewestThreads[laps] = qMin(fewestThreads[laps], procStatus("Threads:"));
        const int now = curindex;
        if (now == last)
            return;
        last = now;
        if (now > 0)
            ++localStarts;
        if (now == 0 && ++laps == 10)
            resident10 = procStatus("VmRSS:");
    });
    watch.start(5);
    rig.main->Command1_Click();
    QTRY_VERIFY_WITH_TIMEOUT(laps >= 20, 180000);
    const qint64 resident20 = procStatus("VmRSS:");
    qInfo("threads at lap 2: %lld, at lap 19: %lld; resident at lap 10: %lld KiB, at lap 20: "
          "%lld KiB; %d songs handed over",
          fewestThreads[2], fewestThreads[19], resident10, resident20, handOvers.taken());
    QVERIFY2(localStarts >= 2 * 19, qPrintable(QString::number(localStarts)));
    // Red to green in (nearly) every lap; the end before the dead entry is
    // held, as its name is never answered.
    if (sound)
        QVERIFY2(handOvers.taken() >= 15, qPrintable(QString::number(handOvers.taken())));
    else
        QCOMPARE(handOvers.taken(), 0);
    QVERIFY2(fewestThreads[19] <= fewestThreads[2] + 2,
             qPrintable(QString::number(fewestThreads[19] - fewestThreads[2])));
    // The allocator warms up over the first laps (its arenas, one per thread
    // that allocated, up to its limit) and then stays; one player set aside
    // per lap held about 14 MB, for good: ten laps would add 140 MB. The
    // address sanitizer keeps freed memory in quarantine, so only the plain
    // build says anything here.
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(resident20 <= resident10 + 24 * 1024,
             qPrintable(QString::number(resident20 - resident10)));
#endif
}

DEADFS_TEST_MAIN(TestDeadLoop)
#include "tst_deadloop.moc"
