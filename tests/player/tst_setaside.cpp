// A song given up on because its storage stopped delivering is set aside,
// and must stay silent when its data comes at last: with the software and
// the OpenGL picture, what reaches the sound output after the give-up is the
// next song alone, and the set-aside instance goes.
#include "deadfs.h"
#include "pcm.h"
#include "player/mpvplayer.h"
#include "testmedia.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

constexpr double kSlowTone = 1000; // the song given up on
constexpr double kNextTone = 440;  // TestMedia's clips

// Seconds of the samples in which one tone stands out, in 20 ms frames.
double secondsOf(const std::vector<float> &x, double frequency)
{
    const size_t frame = pcm::kRate / 50;
    int frames = 0;
    for (size_t at = 0; at + frame <= x.size(); at += frame) {
        double energy = 0;
        for (size_t i = at; i < at + frame; ++i)
            energy += double(x[i]) * x[i];
        // A pure tone of amplitude a: power (a n / 2)^2, energy a^2 n / 2.
        if (energy > 1e-4 * double(frame) &&
            pcm::goertzelPower(x, at, at + frame, frequency) > 0.25 * energy * double(frame))
            ++frames;
    }
    return frames / 50.0;
}

} // namespace

class TestSetAside : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void setAsideStaysSilent_data();
    void setAsideStaysSilent();

private:
    QTemporaryDir m_dir;
    QByteArray m_slow;
    QString m_next;
    DeadFs m_fs;
};

void TestSetAside::initTestCase()
{
    if (!DeadFs::unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: ") + DeadFs::unavailable()));
    QVERIFY(TestMedia::ffmpegAvailable());
    // Its index first, so playing reads the file in order up to the part
    // that does not come.
    const QString slow = m_dir.filePath(QStringLiteral("slow.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringLiteral("-v error -y -f lavfi -i color=c=red:s=320x240:d=8 -f lavfi -i "
                                "sine=frequency=1000:sample_rate=44100:duration=8 -c:v mpeg4 "
                                "-c:a aac -movflags +faststart")
                         .split(u' ')
                     << slow);
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile file(slow);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_slow = file.readAll();
    m_next = TestMedia::makeClip(m_dir, QStringLiteral("next.mp4"), 10.0, Qt::blue);
    QVERIFY(!m_next.isEmpty());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("share")));
}

void TestSetAside::cleanup()
{
    m_fs.abort();
    QVERIFY2(MpvPlayer::waitForRetired(10000), "a set-aside instance was still there at the end");
}

void TestSetAside::setAsideStaysSilent_data()
{
    QTest::addColumn<int>("video");
    QTest::newRow("software picture") << int(MpvPlayer::Options::Video::Software);
    QTest::newRow("OpenGL picture") << int(MpvPlayer::Options::Video::OpenGL);
}

void TestSetAside::setAsideStaysSilent()
{
    QFETCH(int, video);
    QString error;
    QVERIFY2(m_fs.mount(m_dir.filePath(QStringLiteral("share")),
                        {{QStringLiteral("slow.mp4"), m_slow, m_slow.size() * 4 / 10, false}},
                        false, &error),
             qPrintable(error));
    MpvPlayer::Options options;
    options.video = MpvPlayer::Options::Video(video);
    options.pcmFile = m_dir.filePath(QStringLiteral("out%1.raw").arg(video));
    auto player = std::make_unique<MpvPlayer>(options);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player->widget());
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    player->Open(m_fs.filePath(QStringLiteral("slow.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 0.5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_fs.hangingRequests() > 0, 10000);
    // Given up on: nothing open, it reads 0 and 0.
    QTRY_VERIFY_WITH_TIMEOUT(player->Duration() == 0 && player->CurrentPosition() == 0,
                             MpvPlayer::giveUpMs + 5000);
    player->Open(m_next);
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 0.3, 10000);
    // The share delivers at last; the rest of the slow song would play now.
    m_fs.answerReads();
    QTest::qWait(5000);
    QVERIFY(player->CurrentPosition() > 4);
    player.reset();
    QVERIFY(MpvPlayer::waitForRetired(10000));

    const pcm::Pcm out = pcm::read(options.pcmFile);
    const double slow = secondsOf(out.left, kSlowTone);
    const double next = secondsOf(out.left, kNextTone);
    qInfo("after the give-up: %.2f s of the set-aside song, %.2f s of the next one", slow, next);
    QVERIFY2(next > 3, qPrintable(QString::number(next)));
    // A stdio buffer of the old output may still be flushed as it closes.
    QVERIFY2(slow < 0.1, qPrintable(QString::number(slow)));
}

DEADFS_TEST_MAIN(TestSetAside)
#include "tst_setaside.moc"
