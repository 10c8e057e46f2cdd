// The key change and 消原音, judged by what reaches the speakers: the level
// each leaves in four bands of steady tones, sparse and dense, against an
// ideal shift of what the original key gives.
#include "pcm.h"
#include "player/mpvplayer.h"
#include "spectrum.h"
#include "testmedia.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using pcm::kRate;

// Each sound is a section of one file, after half a second of silence.
constexpr double kLead = 0.5, kSection = 1.5;

struct Sound {
    const char *name;
    QString left, right; // aevalsrc expressions
};

QString partials(double f0, const QList<double> &harmonics, const QList<double> &amplitudes)
{
    QStringList terms;
    for (int i = 0; i < harmonics.size(); ++i)
        terms << QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitudes[i]).arg(f0 * harmonics[i]);
    return terms.join(u'+');
}

// A tone of 50 harmonics, and a vowel-like one: harmonics of 140 Hz shaped
// by formants at 700, 1220 and 2600 Hz.
QString denseTone()
{
    QList<double> n, a;
    for (int k = 1; k <= 50; ++k)
        n << k, a << 0.02;
    return partials(110, n, a);
}

QString vowel()
{
    QList<double> n, a;
    const double formants[][3] = {{700, 130, 1}, {1220, 70, 0.5}, {2600, 160, 0.25}};
    for (int k = 1; k < 40; ++k) {
        double gain = 0.01;
        for (const auto &f : formants)
            gain += f[2] * std::exp(-std::pow((140.0 * k - f[0]) / f[1], 2) / 2);
        n << k, a << 0.15 * gain;
    }
    return partials(140, n, a);
}

const QList<Sound> &keySounds()
{
    static const QList<Sound> sounds = [] {
        const QString tone550 = QStringLiteral("0.3*sin(2*PI*550*t)");
        const QString pair = partials(100, {2, 20}, {0.3, 0.3});
        const QString eight =
            partials(220, {1, 2, 3, 4, 6, 8, 12, 16}, {0.25, 0.2, 0.15, 0.12, 0.1, 0.08, 0.06, 0.05});
        return QList<Sound>{{"550 Hz", tone550, tone550},
                            {"200 Hz + 2 kHz", pair, pair},
                            {"220 Hz, 8 partials to 3.5 kHz", eight, eight},
                            {"110 Hz, 50 harmonics", denseTone(), denseTone()},
                            {"vowel", vowel(), vowel()}};
    }();
    return sounds;
}

const QString kTone1k = QStringLiteral("0.3*sin(2*PI*1000*t)");
const QString kTone80 = QStringLiteral("0.3*sin(2*PI*80*t)");
const QList<Sound> kCentreSounds{{"centre 1 kHz", kTone1k, kTone1k},
                                 {"left 1 kHz", kTone1k, QStringLiteral("0")},
                                 {"centre 80 Hz", kTone80, kTone80}};

QString makeSounds(const QTemporaryDir &dir, const QString &name, const QList<Sound> &sounds)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    QString graph;
    QList<Sound> all{{"lead", QStringLiteral("0"), QStringLiteral("0")}};
    all += sounds;
    for (int i = 0; i < all.size(); ++i) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("aevalsrc=%1|%2:s=%3:d=%4")
                    .arg(all[i].left, all[i].right)
                    .arg(kRate)
                    .arg(i == 0 ? kLead : kSection);
        graph += QStringLiteral("[%1]").arg(i);
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1").arg(all.size());
    const QString path = dir.filePath(name);
    args << QStringLiteral("-filter_complex") << graph << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// The steady middle second of section i.
spectrum::Power sectionPower(const std::vector<float> &x, int i)
{
    const double start = kLead + i * kSection + 0.25;
    return spectrum::power(x, size_t(start * kRate), size_t((start + 1.0) * kRate), kRate);
}

constexpr double kBands[] = {100, 400, 1000, 2500, 6000};

} // namespace

class TestKaraokeSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keyKeepsTheColour_data();
    void keyKeepsTheColour();
    void noVocals_data();
    void noVocals();

private:
    // What the player sends to the speakers for file, played through.
    pcm::Pcm play(const QString &file, int key, int channelPresses);

    QTemporaryDir m_dir;
    QString m_keySounds, m_centreSounds;
    pcm::Pcm m_original, m_stereo; // both at key 0, in stereo
    int m_runs = 0;
};

void TestKaraokeSound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(TestMedia::ffmpegAvailable(), "the ffmpeg command is needed to make test sounds");
    m_keySounds = makeSounds(m_dir, QStringLiteral("tones.wav"), keySounds());
    m_centreSounds = makeSounds(m_dir, QStringLiteral("centre.wav"), kCentreSounds);
    QVERIFY(!m_keySounds.isEmpty() && !m_centreSounds.isEmpty());
    m_original = play(m_keySounds, 0, 0);
    m_stereo = play(m_centreSounds, 0, 0);
    QVERIFY(m_original.seconds() > kLead + keySounds().size() * kSection - 0.1);
    QVERIFY(m_stereo.seconds() > kLead + kCentreSounds.size() * kSection - 0.1);
}

pcm::Pcm TestKaraokeSound::play(const QString &file, int key, int channelPresses)
{
    MpvPlayer::Options options;
    options.nullOutput = true;
    options.pcmFile = m_dir.filePath(QStringLiteral("out%1.raw").arg(++m_runs));
    auto player = std::make_unique<MpvPlayer>(options);
    for (int i = 0; i < channelPresses; ++i)
        player->nextChannels();
    player->Open(file);
    player->setKey(key);
    const bool ended = QTest::qWaitFor(
        [&] { return player->Duration() > 0 && player->CurrentPosition() == player->Duration(); },
        30000);
    player.reset(); // mpv closes the file
    return ended ? pcm::read(options.pcmFile) : pcm::Pcm{};
}

void TestKaraokeSound::keyKeepsTheColour_data()
{
    QTest::addColumn<int>("key");
    for (int key = MediaPlayer::minKey; key <= MediaPlayer::maxKey; ++key) {
        if (key != 0)
            QTest::addRow("%+d", key) << key;
    }
}

// Each band within 3 dB of the ideal shift's, the whole within 1 dB, bands
// the ideal leaves empty still quiet, the pitch within 1.5% and the length
// kept.
void TestKaraokeSound::keyKeepsTheColour()
{
    QFETCH(int, key);
    const pcm::Pcm shifted = play(m_keySounds, key, 0);
    QVERIFY2(std::abs(shifted.seconds() - m_original.seconds()) < 0.2,
             qPrintable(QStringLiteral("%1 s against %2 s")
                            .arg(shifted.seconds())
                            .arg(m_original.seconds())));
    const double ratio = std::pow(2.0, key / 12.0);
    QStringList faults;
    double worstBand = 0, worstLevel = 0;
    for (int i = 0; i < keySounds().size(); ++i) {
        const spectrum::Power before = sectionPower(m_original.left, i);
        const spectrum::Power after = sectionPower(shifted.left, i);
        const double total = spectrum::dB(before.total());
        const auto fault = [&](const QString &what) {
            faults << QStringLiteral("%1: %2").arg(QLatin1String(keySounds()[i].name), what);
        };
        const double level = spectrum::dB(after.total()) - total;
        worstLevel = qMax(worstLevel, std::abs(level));
        if (std::abs(level) > 1)
            fault(QStringLiteral("level %1 dB").arg(level, 0, 'f', 1));
        for (int b = 0; b + 1 < int(std::size(kBands)); ++b) {
            // The ideal shift moves what lay between lo/ratio and hi/ratio
            // into the band, with its level kept.
            const double ideal =
                spectrum::dB(before.band(kBands[b] / ratio, kBands[b + 1] / ratio)) - total;
            const double got = spectrum::dB(after.band(kBands[b], kBands[b + 1])) - total;
            const bool heard = ideal > -30;
            if (heard)
                worstBand = qMax(worstBand, std::abs(got - ideal));
            if ((heard && std::abs(got - ideal) > 3) || (!heard && got > -25))
                fault(QStringLiteral("%1-%2 Hz %3 dB, ideally %4 dB")
                          .arg(kBands[b])
                          .arg(kBands[b + 1])
                          .arg(got, 0, 'f', 1)
                          .arg(ideal, 0, 'f', 1));
        }
        if (i == 0 && std::abs(after.peak() / (550 * ratio) - 1) > 0.015)
            fault(QStringLiteral("pitch %1 Hz, ideally %2").arg(after.peak()).arg(550 * ratio));
    }
    qInfo("key %+d: bands within %.1f dB of the ideal shift, level within %.1f dB", key,
          worstBand, worstLevel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestKaraokeSound::noVocals_data()
{
    // Each side's level in dB against the tone's own level in 立体声.
    QTest::addColumn<int>("section");
    QTest::addColumn<double>("leftMin");
    QTest::addColumn<double>("leftMax");
    QTest::addColumn<double>("rightMin");
    QTest::addColumn<double>("rightMax");
    constexpr double gone = -1000;
    QTest::newRow("centre 1 kHz goes") << 0 << gone << -25.0 << gone << -25.0;
    QTest::newRow("left 1 kHz stays left") << 1 << -1.0 << 1.0 << gone << -40.0;
    QTest::newRow("centre 80 Hz stays") << 2 << -3.0 << 3.0 << -3.0 << 3.0;
}

void TestKaraokeSound::noVocals()
{
    QFETCH(int, section);
    QFETCH(double, leftMin);
    QFETCH(double, leftMax);
    QFETCH(double, rightMin);
    QFETCH(double, rightMax);
    // 立体声 → 左声道 → 右声道 → 消原音.
    const pcm::Pcm removed = play(m_centreSounds, 0, 3);
    QVERIFY(removed.seconds() > m_stereo.seconds() - 0.2);
    const auto level = [&](const std::vector<float> &x) {
        return spectrum::dB(sectionPower(x, section).total());
    };
    const double tone = level(m_stereo.left); // every tone sounds on the left
    const double left = level(removed.left) - tone, right = level(removed.right) - tone;
    qInfo("left %.1f dB, right %.1f dB against 立体声", left, right);
    QVERIFY2(left >= leftMin && left <= leftMax && right >= rightMin && right <= rightMax,
             qPrintable(QStringLiteral("left %1 dB, right %2 dB").arg(left).arg(right)));
}

QTEST_MAIN(TestKaraokeSound)
#include "tst_karaokesound.moc"
