// Storage that stops answering (a share that drops, a pulled stick), through
// the real main window and player: a FUSE file system whose reads hang. The
// window must keep answering, the advance must give up on the stuck entry and
// play the next local file, and ending the program must not wait for mpv.
#include "deadfs.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Module1;

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The longest wait between ticks of a GUI-thread timer: how long the window
// did not answer.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            worst = qMax(worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worst = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

} // namespace

class TestDeadStorage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void advanceGivesUpOnStuckEntry_data();
    void advanceGivesUpOnStuckEntry();
    void endingDoesNotWaitForStuckMpv();

private:
    void startList(qint64 goodBytes, bool lookupHangs = false);

    QTemporaryDir m_dir;
    QByteArray m_deadClip; // 6 s, served from the dead file system
    QString m_good;        // 4 s, local
    DeadFs m_fs;
    std::unique_ptr<FrmMain> w;
};

void TestDeadStorage::initTestCase()
{
    if (!DeadFs::unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: ") + DeadFs::unavailable()));
    QVERIFY(TestMedia::ffmpegAvailable());
    const QString source = TestMedia::makeClip(m_dir, QStringLiteral("dead-source.mp4"), 6.0);
    m_good = TestMedia::makeClip(m_dir, QStringLiteral("good.mpg"), 4.0, Qt::blue);
    QVERIFY(!source.isEmpty() && !m_good.isEmpty());
    // Its index first, so opening reads only the start and playback reads on
    // in order until it reaches the part that never comes.
    const QString dead = m_dir.filePath(QStringLiteral("dead.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
                  QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                  QStringLiteral("+faststart"), dead});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile file(dead);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_deadClip = file.readAll();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("share")));
}

void TestDeadStorage::init()
{
    reset();
    MpvPlayer::Options options;
    // A real picture path (the software renderer, which runs offscreen), so
    // a stuck instance's renderer is set aside as well; no sound device.
    options.video = MpvPlayer::Options::Video::Software;
    options.nullAudio = true;
    w = std::make_unique<FrmMain>(new MpvPlayer(options));
    wireStore(w.get(), nullptr);
    w->Timer6.stop();
}

void TestDeadStorage::cleanup()
{
    w.reset();
    reset();
    // Readers still stuck fail now; their instances then finish going.
    m_fs.abort();
    QVERIFY2(MpvPlayer::waitForRetired(10000), "an mpv instance was still stuck at the end");
}

void TestDeadStorage::startList(qint64 goodBytes, bool lookupHangs)
{
    QString error;
    QVERIFY2(m_fs.mount(m_dir.filePath(QStringLiteral("share")),
                        {{QStringLiteral("song.mp4"), m_deadClip, goodBytes, lookupHangs}}, false,
                        &error),
             qPrintable(error));
    const QString list =
        TestMedia::writeFile(m_dir, QStringLiteral("list.drb"),
                             listFileBytes({m_fs.filePath(QStringLiteral("song.mp4")), m_good}));
    w->CommonDialog1.setResponder(
        [list](const CommonDialog::Request &) { return std::optional<QString>(list); });
    w->Command1_Click();
}

void TestDeadStorage::advanceGivesUpOnStuckEntry_data()
{
    QTest::addColumn<double>("goodPart");  // of the file, answered before reads hang
    QTest::addColumn<bool>("pickNext");    // the user double-clicks the next song meanwhile
    QTest::addColumn<bool>("lookupHangs"); // not even the name answers
    QTest::newRow("hangs at open") << 0.0 << false << false;
    QTest::newRow("stalls mid-file") << 0.4 << false << false;
    QTest::newRow("next song chosen during the stall") << 0.4 << true << false;
    QTest::newRow("the name itself does not answer") << 0.0 << false << true;
}

void TestDeadStorage::advanceGivesUpOnStuckEntry()
{
    QFETCH(double, goodPart);
    QFETCH(bool, pickNext);
    QFETCH(bool, lookupHangs);
    GapMeter meter;
    startList(qint64(m_deadClip.size() * goodPart), lookupHangs);
    QTRY_COMPARE(int(curindex), 0);
    QElapsedTimer since;
    since.start();
    if (goodPart > 0)
        QTRY_VERIFY_WITH_TIMEOUT(w->MediaPlayer1->CurrentPosition() > 0.2, 5000);
    // mpv is really stuck in a read now.
    QTRY_VERIFY_WITH_TIMEOUT(m_fs.hangingRequests() > 0, 10000);
    QTest::qWait(300);

    QElapsedTimer call;
    call.start();
    w->MediaPlayer1->setVolume(30);
    QVERIFY2(call.elapsed() < 50, qPrintable(QString::number(call.elapsed())));

    if (pickNext) {
        w->listMain->setListIndex(1);
        w->listMain_DblClick();
    }
    QTRY_VERIFY_WITH_TIMEOUT(curindex == 1 && w->MediaPlayer1->CurrentPosition() > 0.3,
                             MpvPlayer::giveUpMs + MpvPlayer::stuckMs + 8000);
    const qint64 took = since.elapsed();
    // The stuck entry was waited for, not skipped at the first tick.
    if (!pickNext)
        QVERIFY2(took > MpvPlayer::giveUpMs - 1000, qPrintable(QString::number(took)));
    qInfo("next song after %lld ms; longest GUI gap %lld ms; peak resident %lld KiB", took,
          meter.worst, statusKiB("VmHWM:"));
    // Waiting on the stuck read showed as a gap of the whole give-up time;
    // what is left is the scheduler of a busy machine.
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
    QCOMPARE(w->MediaPlayer1->FileName(), m_good);
}

void TestDeadStorage::endingDoesNotWaitForStuckMpv()
{
    startList(qint64(m_deadClip.size() * 0.4));
    QTRY_VERIFY_WITH_TIMEOUT(m_fs.hangingRequests() > 0, 10000);
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    // 退出, then what main() does once the event loop has ended.
    w->Command4_Click();
    w.reset();
    const qint64 took = clock.elapsed();
    qInfo("window and player gone after %lld ms", took);
    QVERIFY2(took < 500, qPrintable(QString::number(took)));
    // The stuck instance is still stuck: nothing waited for it.
    QVERIFY(!MpvPlayer::waitForRetired(100));
}

DEADFS_TEST_MAIN(TestDeadStorage)
#include "tst_deadstorage.moc"
