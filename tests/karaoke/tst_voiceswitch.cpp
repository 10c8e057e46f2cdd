// The switch between singer and accompaniment mid-song, heard at a sound
// server of the test's own: the output follows one track (or side) up to the
// switch and the other after it, with at most 20 ms between them and no jump
// in the song. Every channel of every track is its own noise, so each
// millisecond of output says which source and which moment it came from.
#include "pcm.h"
#include "player/mpvplayer.h"
#include "soundserver.h"
#include "testmedia.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

constexpr int kRate = sound::kRate;
constexpr int kMs = kRate / 1000;
constexpr double kSeconds = 4, kSwitchAt = 1.5;

// A video with tracks stereo tracks of noise, each channel seeded apart,
// mp2 as on video discs.
QString makeNoiseFile(const QTemporaryDir &dir, const QString &name, int tracks)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    QString graph;
    QStringList maps;
    for (int t = 0; t < tracks; ++t) {
        for (int c = 0; c < 2; ++c)
            args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                 << QStringLiteral("anoisesrc=d=%1:r=%2:a=0.25:seed=%3")
                        .arg(kSeconds)
                        .arg(kRate)
                        .arg(17 + 2 * t + c);
        graph += QStringLiteral("[%1][%2]amerge=inputs=2[a%3];").arg(2 * t).arg(2 * t + 1).arg(t);
        maps << QStringLiteral("-map") << QStringLiteral("[a%1]").arg(t);
    }
    graph.chop(1);
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("color=c=blue:s=160x120:r=25:d=%1").arg(kSeconds);
    maps << QStringLiteral("-map") << QStringLiteral("%1:v").arg(2 * tracks);
    const QString path = dir.filePath(name);
    args << QStringLiteral("-filter_complex") << graph << maps << QStringLiteral("-c:v")
         << QStringLiteral("mpeg2video") << QStringLiteral("-c:a") << QStringLiteral("mp2")
         << QStringLiteral("-b:a") << QStringLiteral("384k") << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? path : QString();
}

// Track t of the file as the decoder gives it: what the player should send.
std::optional<pcm::Pcm> decodeTrack(const QString &path, int track)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                  QString::number(kRate), QStringLiteral("-f"), QStringLiteral("s16le"),
                  QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return std::nullopt;
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const auto *s = reinterpret_cast<const qint16 *>(bytes.constData());
    pcm::Pcm out;
    for (qsizetype i = 0; i + 1 < bytes.size() / 2; i += 2) {
        out.left.push_back(s[i] / 32768.0f);
        out.right.push_back(s[i + 1] / 32768.0f);
    }
    return out;
}

// Whether the millisecond of output at `at` is the source's at at - lag.
bool matches(const pcm::Pcm &out, const pcm::Pcm &source, long at, long lag)
{
    const long from = at - lag;
    if (at < 0 || from < 0 || size_t(at + kMs) > out.left.size() ||
        size_t(from + kMs) > source.left.size())
        return false;
    double error = 0, energy = 0;
    for (long i = 0; i < kMs; ++i) {
        for (const auto &[o, s] : {std::pair{&out.left, &source.left}, {&out.right, &source.right}}) {
            const double d = (*o)[at + i] - (*s)[from + i];
            error += d * d;
            energy += double((*s)[from + i]) * (*s)[from + i];
        }
    }
    return energy > 0 && error < 0.01 * energy;
}

// The lag at which output's millisecond at `at` is the source's, looked for
// in the source's whole length.
std::optional<long> findLag(const pcm::Pcm &out, const pcm::Pcm &source, long at)
{
    std::optional<long> best;
    double bestError = 1e300;
    for (long from = 0; size_t(from + kMs) <= source.left.size(); ++from) {
        double error = 0;
        for (long i = 0; i < kMs && error < bestError; ++i) {
            const double d = out.left[at + i] - source.left[from + i];
            error += d * d;
        }
        if (error < bestError)
            bestError = error, best = at - from;
    }
    if (best && !matches(out, source, at, *best))
        return std::nullopt;
    return best;
}

struct Switch {
    double shiftMs = 0; // positive: the song went back and repeats; negative: skipped
    double gapMs = 0;   // between the last millisecond of before and the first of after
};

// Where the output stops being `before` and becomes `after`.
std::optional<Switch> measureSwitch(const pcm::Pcm &out, const pcm::Pcm &before,
                                    const pcm::Pcm &after)
{
    long first = 0;
    while (size_t(first) < out.left.size() && std::abs(out.left[first]) < 0.01f)
        ++first;
    const std::optional<long> lagBefore = findLag(out, before, first + 300 * kMs);
    if (!lagBefore)
        return std::nullopt;
    long end = first + 300 * kMs;
    while (matches(out, before, end + kMs, *lagBefore))
        end += kMs;
    end += kMs; // the end of the last millisecond that matched
    const std::optional<long> lagAfter = findLag(out, after, end + 300 * kMs);
    if (!lagAfter)
        return std::nullopt;
    long start = end + 300 * kMs;
    while (start - kMs >= end && matches(out, after, start - kMs, *lagAfter))
        start -= kMs;
    return Switch{double(*lagAfter - *lagBefore) / kMs, double(start - end) / kMs};
}

pcm::Pcm bothSides(const pcm::Pcm &track, bool left)
{
    return {left ? track.left : track.right, left ? track.left : track.right};
}

} // namespace

class TestVoiceSwitch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void switchIsSeamless_data();
    void switchIsSeamless();

private:
    QTemporaryDir m_dir;
    sound::Server m_server;
};

void TestVoiceSwitch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(TestMedia::ffmpegAvailable(), "the ffmpeg command is needed to make test clips");
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestVoiceSwitch::switchIsSeamless_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<QString>("control"); // what is pressed
    QTest::addColumn<int>("fromTrack");   // 0-based tracks heard before and after
    QTest::addColumn<int>("toTrack");
    QTest::addColumn<int>("toSide"); // -1 both sides as they are, 0 left, 1 right
    QTest::newRow("音轨, two tracks") << 2 << "track" << 0 << 1 << -1;
    QTest::newRow("音轨, three tracks") << 3 << "track" << 0 << 1 << -1;
    QTest::newRow("声道 to the left") << 1 << "channels" << 0 << 0 << 0;
    QTest::newRow("原唱/伴唱 on two tracks, not known") << 2 << "voice" << 0 << 1 << -1;
}

void TestVoiceSwitch::switchIsSeamless()
{
    QFETCH(int, tracks);
    QFETCH(QString, control);
    QFETCH(int, fromTrack);
    QFETCH(int, toTrack);
    QFETCH(int, toSide);
    const QString file = makeNoiseFile(m_dir, QStringLiteral("noise%1.mkv").arg(tracks), tracks);
    QVERIFY(!file.isEmpty());
    const std::optional<pcm::Pcm> before = decodeTrack(file, fromTrack);
    std::optional<pcm::Pcm> after = decodeTrack(file, toTrack);
    QVERIFY(before && after);
    if (toSide >= 0)
        after = bothSides(*after, toSide == 0);

    sound::Recorder recorder;
    QVERIFY(recorder.start());
    pcm::Pcm out;
    {
        MpvPlayer player;
        QWidget *picture = player.widget();
        picture->resize(320, 240);
        picture->show();
        QVERIFY(QTest::qWaitForWindowExposed(picture));
        player.Open(file);
        QVERIFY(QTest::qWaitFor([&] { return player.CurrentPosition() >= kSwitchAt; }, 10000));
        if (control == QLatin1String("track"))
            player.nextAudioTrack();
        else if (control == QLatin1String("channels"))
            player.nextChannels();
        else
            player.toggleVoice();
        QVERIFY(QTest::qWaitFor(
            [&] { return player.Duration() > 0 && player.CurrentPosition() >= player.Duration(); },
            10000));
        QTest::qWait(300); // the output's buffer reaches the sink
        recorder.samples(&out.left, &out.right);
    }
    recorder.stop();

    const std::optional<Switch> measured = measureSwitch(out, *before, *after);
    QVERIFY2(measured, "the output is not the sources before and after the switch");
    qInfo("song shifted by %.1f ms at the switch, %.1f ms between the two sources",
          measured->shiftMs, measured->gapMs);
    // A jump in the song is heard as a stutter, however short.
    QVERIFY2(std::abs(measured->shiftMs) < 1, qPrintable(QString::number(measured->shiftMs)));
    QVERIFY2(measured->gapMs <= 20, qPrintable(QString::number(measured->gapMs)));
}

QTEST_MAIN(TestVoiceSwitch)
#include "tst_voiceswitch.moc"
