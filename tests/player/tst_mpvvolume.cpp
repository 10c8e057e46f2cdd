// The volume as it reaches the sound output: mpv's PCM output read back.
#include "pcm.h"
#include "player/mpvplayer.h"
#include "testmedia.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

bool atEnd(const MpvPlayer &player)
{
    return player.Duration() > 0 && player.CurrentPosition() == player.Duration();
}

} // namespace

class TestMpvVolume : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void volumeIsClamped_data();
    void volumeIsClamped();

private:
    double heardLevel(const QList<int> &volumes, int *readBack = nullptr);

    QTemporaryDir m_dir;
    QString m_clip;          // 2 s of a 440 Hz tone
    double m_fullLevel = -1; // heard at volume 100
    int m_pcmRuns = 0;
};

void TestMpvVolume::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(TestMedia::ffmpegAvailable(), "the ffmpeg command is needed to make test clips");
    m_clip = TestMedia::makeClip(m_dir, QStringLiteral("clip.mpg"), 2.0);
    QVERIFY(!m_clip.isEmpty());
}

void TestMpvVolume::volumeIsClamped_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::newRow("below 0") << -20 << 0;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("middle") << 37 << 37;
    QTest::newRow("100") << 100 << 100;
    QTest::newRow("mpv would take 130") << 130 << 100;
    QTest::newRow("far above") << 1000 << 100;
}

// What reaches the sound output: mpv refuses a volume out of its range and
// keeps the one before (50 here), and takes up to 130 as louder than full.
void TestMpvVolume::volumeIsClamped()
{
    QFETCH(int, requested);
    QFETCH(int, expected);
    if (m_fullLevel < 0)
        m_fullLevel = heardLevel({});
    QVERIFY2(m_fullLevel > 0.01, qPrintable(QString::number(m_fullLevel)));

    int readBack = -1;
    const double level = heardLevel({50, requested}, &readBack);
    QCOMPARE(readBack, expected);
    QVERIFY2(level >= 0, "the clip did not play to its end");
    // mpv's volume scale is cubic.
    const double gain = std::pow(expected / 100.0, 3);
    const QString heard = QStringLiteral("level %1 of %2 at full").arg(level).arg(m_fullLevel);
    if (expected == 0)
        QVERIFY2(level < 1e-4, qPrintable(heard));
    else
        QVERIFY2(qAbs(level / m_fullLevel - gain) <= 0.1 * gain, qPrintable(heard));
}

// Plays the clip to its end with the volumes set in turn before it opens,
// and returns the root mean square of the left channel over its middle.
// readBack: what volume() reads then. Negative when it did not play.
double TestMpvVolume::heardLevel(const QList<int> &volumes, int *readBack)
{
    MpvPlayer::Options options;
    options.nullOutput = true; // played as fast as it decodes
    options.pcmFile = m_dir.filePath(QStringLiteral("volume%1.raw").arg(++m_pcmRuns));
    auto player = std::make_unique<MpvPlayer>(options);
    for (int volume : volumes)
        player->setVolume(volume);
    if (readBack)
        *readBack = player->volume();
    player->Open(m_clip);
    if (!QTest::qWaitFor([&] { return atEnd(*player); }, 5000))
        return -1;
    player.reset();
    if (!MpvPlayer::waitForRetired(10000))
        return -1;
    const pcm::Pcm out = pcm::read(options.pcmFile);
    if (out.seconds() < 1.8)
        return -1;
    double sum = 0;
    const size_t from = pcm::kRate / 2, to = 3 * pcm::kRate / 2;
    for (size_t i = from; i < to; ++i)
        sum += double(out.left[i]) * out.left[i];
    return std::sqrt(sum / double(to - from));
}

QTEST_MAIN(TestMpvVolume)
#include "tst_mpvvolume.moc"
