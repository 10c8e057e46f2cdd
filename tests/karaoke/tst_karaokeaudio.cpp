// What reaches the speakers: mpv's sound goes to a raw PCM file, and the
// test finds the tone of each channel in it.
#include "pcm.h"
#include "player/mpvplayer.h"
#include "testmedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using pcm::goertzelPower;
using pcm::kRate;
using pcm::Pcm;
const auto readPcm = pcm::read;

// mpv's PCM output writes up to this far ahead of what plays (a sound card
// holds far less), so a change shows up in the file this much later.
constexpr double kPcmAhead = 1.5;

// The strongest frequency between 150 and 1200 Hz in [from, to) seconds:
// a coarse scan, then a fine one around the peak. 0 for silence.
double peakFrequency(const std::vector<float> &x, double from, double to)
{
    const size_t a = size_t(qMax(0.0, from) * kRate);
    const size_t b = qMin(x.size(), size_t(to * kRate));
    if (b <= a + kRate / 20)
        return 0;
    double energy = 0;
    for (size_t i = a; i < b; ++i)
        energy += x[i] * x[i];
    if (energy / double(b - a) < 1e-5)
        return 0;
    const auto scan = [&](double lo, double hi, double step) {
        double best = lo, bestPower = -1;
        for (double f = lo; f <= hi; f += step) {
            const double p = goertzelPower(x, a, b, f);
            if (p > bestPower) {
                bestPower = p;
                best = f;
            }
        }
        return best;
    };
    const double coarse = scan(150, 1200, 5);
    return scan(coarse - 5, coarse + 5, 0.25);
}

bool near(double measured, double expected, double tolerance = 0.03)
{
    return std::abs(measured - expected) <= expected * tolerance;
}

QString makeAudioClip(const QTemporaryDir &dir, const QString &name, const QStringList &args)
{
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                     args + QStringList{path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// A picture and tones: with one stereo track, left and right given; with
// two tracks, each track its own tone on both sides.
// mp2 at 384k: lower rates smear the stereo image enough to disturb the
// pitch shifter on the right channel.
QStringList clipArgs(double seconds, const QList<QPair<int, int>> &tracks)
{
    const QString d = QString::number(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=blue:s=160x120:r=25:d=%1").arg(d)};
    QString graph;
    QStringList maps{QStringLiteral("-map"), QStringLiteral("0:v")};
    for (int t = 0; t < tracks.size(); ++t) {
        graph += QStringLiteral("sine=f=%1:d=%3:r=48000[l%4];sine=f=%2:d=%3:r=48000[r%4];"
                                "[l%4][r%4]amerge=inputs=2,asetnsamples=n=1152:p=0[a%4];")
                     .arg(tracks[t].first)
                     .arg(tracks[t].second)
                     .arg(d)
                     .arg(t);
        maps << QStringLiteral("-map") << QStringLiteral("[a%1]").arg(t);
    }
    graph.chop(1);
    return args + QStringList{QStringLiteral("-filter_complex"), graph} + maps +
           QStringLiteral("-c:v mpeg1video -c:a mp2 -b:a 384k -shortest").split(u' ');
}

} // namespace

class TestKaraokeAudio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void channels_data();
    void channels();
    void channelsSwitchLive();
    void key_data();
    void key();
    void keyBackToZeroForTheNextFile();
    void trackSwitchesLiveWithoutJump();
    void chosenTrackStaysForTheNextFiles();
    void chosenTrackCarriesAsShown_data();
    void chosenTrackCarriesAsShown();
    void skipEndsTheFile();

private:
    // A player whose sound goes to a new PCM file.
    std::unique_ptr<MpvPlayer> makePlayer();
    // Ends the player, so mpv closes the file, and reads it.
    Pcm finish(std::unique_ptr<MpvPlayer> &player);
    bool playToEnd(MpvPlayer &player, int timeoutMs = 8000);
    bool waitForPosition(MpvPlayer &player, double seconds);

    QTemporaryDir m_dir;
    QString m_stereo;     // 440 Hz left, 660 Hz right, 2 s
    QString m_long;       // the same, 4 s
    QString m_twoTrack;   // track 1 440 Hz, track 2 660 Hz, 4 s
    QString m_threeTrack; // tracks of 440, 660 and 880 Hz, 3 s
    QString m_pcm;
    int m_runs = 0;
};

void TestKaraokeAudio::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(TestMedia::ffmpegAvailable(), "the ffmpeg command is needed to make test clips");
    m_stereo = makeAudioClip(m_dir, QStringLiteral("stereo.mpg"), clipArgs(2, {{440, 660}}));
    m_long = makeAudioClip(m_dir, QStringLiteral("long.mpg"), clipArgs(4, {{440, 660}}));
    m_twoTrack =
        makeAudioClip(m_dir, QStringLiteral("two.mkv"), clipArgs(4, {{440, 440}, {660, 660}}));
    m_threeTrack = makeAudioClip(m_dir, QStringLiteral("three.mkv"),
                                 clipArgs(3, {{440, 440}, {660, 660}, {880, 880}}));
    QVERIFY(!m_stereo.isEmpty() && !m_long.isEmpty() && !m_twoTrack.isEmpty() &&
            !m_threeTrack.isEmpty());
}

std::unique_ptr<MpvPlayer> TestKaraokeAudio::makePlayer()
{
    MpvPlayer::Options options;
    options.nullOutput = true;
    options.untimed = false;
    m_pcm = m_dir.filePath(QStringLiteral("out%1.raw").arg(++m_runs));
    options.pcmFile = m_pcm;
    return std::make_unique<MpvPlayer>(options);
}

Pcm TestKaraokeAudio::finish(std::unique_ptr<MpvPlayer> &player)
{
    player.reset();
    return readPcm(m_pcm);
}

bool TestKaraokeAudio::playToEnd(MpvPlayer &player, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] { return player.Duration() > 0 && player.CurrentPosition() == player.Duration(); },
        timeoutMs);
}

bool TestKaraokeAudio::waitForPosition(MpvPlayer &player, double seconds)
{
    return QTest::qWaitFor([&] { return player.CurrentPosition() >= seconds; }, 5000);
}

void TestKaraokeAudio::channels_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::newRow("立体声") << 0 << 440.0 << 660.0;
    QTest::newRow("左声道") << 1 << 440.0 << 440.0;
    QTest::newRow("右声道") << 2 << 660.0 << 660.0;
    // Nothing is shared between the sides here, so 消原音 keeps both.
    QTest::newRow("消原音") << 3 << 440.0 << 660.0;
    QTest::newRow("立体声 again") << 4 << 440.0 << 660.0;
}

// Chosen before the file: the mode stays for the files that follow.
void TestKaraokeAudio::channels()
{
    QFETCH(int, presses);
    QFETCH(double, left);
    QFETCH(double, right);
    auto player = makePlayer();
    for (int i = 0; i < presses; ++i)
        player->nextChannels();
    QCOMPARE(int(player->channels()), presses % 4);
    player->Open(m_stereo);
    QVERIFY(playToEnd(*player));
    const Pcm pcm = finish(player);
    QVERIFY2(pcm.seconds() > 1.8, qPrintable(QString::number(pcm.seconds())));
    const double l = peakFrequency(pcm.left, 0.5, 1.7);
    const double r = peakFrequency(pcm.right, 0.5, 1.7);
    QVERIFY2(near(l, left) && near(r, right), qPrintable(QStringLiteral("%1 %2").arg(l).arg(r)));
}

void TestKaraokeAudio::channelsSwitchLive()
{
    auto player = makePlayer();
    player->Open(m_long);
    QVERIFY(waitForPosition(*player, 1.0));
    const double before = player->CurrentPosition();
    player->nextChannels(); // 左声道
    QTest::qWait(300);
    const double after = player->CurrentPosition();
    QVERIFY2(after >= before && after < before + 0.6,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    QVERIFY(playToEnd(*player));
    const Pcm pcm = finish(player);
    QVERIFY2(std::abs(pcm.seconds() - 4.0) < 0.2, qPrintable(QString::number(pcm.seconds())));
    QVERIFY(near(peakFrequency(pcm.right, 0.2, 0.8), 660));
    const double from = before + kPcmAhead;
    QVERIFY(near(peakFrequency(pcm.left, from, 3.9), 440));
    QVERIFY(near(peakFrequency(pcm.right, from, 3.9), 440));
}

void TestKaraokeAudio::key_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::newRow("+6") << 0 << 6 << 622.3 << 933.4;
    QTest::newRow("-6") << 0 << -6 << 311.1 << 466.7;
    QTest::newRow("+2") << 0 << 2 << 493.9 << 740.8;
    QTest::newRow("+9 is +6") << 0 << 9 << 622.3 << 933.4;
    QTest::newRow("+3 then -6") << 3 << -6 << 311.1 << 466.7;
    QTest::newRow("-2 then 0") << -2 << 0 << 440.0 << 660.0;
}

// Changed while the file plays; the tempo stays, so the clip still lasts
// its own length.
void TestKaraokeAudio::key()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(double, left);
    QFETCH(double, right);
    auto player = makePlayer();
    player->Open(m_long);
    player->setKey(from);
    QVERIFY(waitForPosition(*player, 0.3));
    QElapsedTimer clock;
    clock.start();
    const double start = player->CurrentPosition();
    player->setKey(key);
    QCOMPARE(player->key(), qBound(-6, key, 6));
    QVERIFY(playToEnd(*player));
    const double played = clock.elapsed() / 1000.0;
    const Pcm pcm = finish(player);
    QVERIFY2(std::abs(played - (4.0 - start)) < 0.2,
             qPrintable(QStringLiteral("%1 s after %2").arg(played).arg(start)));
    QVERIFY2(std::abs(pcm.seconds() - 4.0) < 0.2, qPrintable(QString::number(pcm.seconds())));
    const double l = peakFrequency(pcm.left, start + kPcmAhead, 3.8);
    const double r = peakFrequency(pcm.right, start + kPcmAhead, 3.8);
    QVERIFY2(near(l, left) && near(r, right), qPrintable(QStringLiteral("%1 %2").arg(l).arg(r)));
}

void TestKaraokeAudio::keyBackToZeroForTheNextFile()
{
    auto player = makePlayer();
    player->Open(m_stereo);
    player->setKey(4);
    player->nextChannels(); // 左声道, which stays
    QVERIFY(waitForPosition(*player, 0.5));
    player->setFileName(m_stereo);
    QCOMPARE(player->key(), 0);
    player->Play();
    QVERIFY(playToEnd(*player));
    const Pcm pcm = finish(player);
    // The second file's sound is all at the end of the output.
    const double end = pcm.seconds();
    const double l = peakFrequency(pcm.left, end - 1.4, end - 0.2);
    const double r = peakFrequency(pcm.right, end - 1.4, end - 0.2);
    QVERIFY2(near(l, 440) && near(r, 440), qPrintable(QStringLiteral("%1 %2").arg(l).arg(r)));
}

void TestKaraokeAudio::trackSwitchesLiveWithoutJump()
{
    auto player = makePlayer();
    player->Open(m_twoTrack);
    QVERIFY(waitForPosition(*player, 1.0));
    QCOMPARE(player->audioTrackCount(), 2);
    QCOMPARE(player->audioTrack(), 1);
    QElapsedTimer clock;
    clock.start();
    const double before = player->CurrentPosition();
    player->nextAudioTrack();
    QCOMPARE(player->audioTrack(), 2);
    QTest::qWait(300);
    const double after = player->CurrentPosition();
    QVERIFY2(after >= before && after < before + 0.6,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    QVERIFY(playToEnd(*player));
    // No jump either way: the rest lasts as long as it should.
    const double played = clock.elapsed() / 1000.0;
    QVERIFY2(std::abs(played - (4.0 - before)) < 0.25,
             qPrintable(QStringLiteral("%1 s after %2").arg(played).arg(before)));
    const Pcm pcm = finish(player);
    // The switch drops what the output holds; the file keeps it, so its end
    // is the new track's.
    const double end = pcm.seconds();
    QVERIFY(near(peakFrequency(pcm.left, 0.2, 0.8), 440));
    QVERIFY(near(peakFrequency(pcm.left, end - 1.2, end - 0.2), 660));
    QVERIFY(near(peakFrequency(pcm.right, end - 1.2, end - 0.2), 660));
}

// Track 2 is played from the start of the next file; a file without a second
// track plays its first.
void TestKaraokeAudio::chosenTrackStaysForTheNextFiles()
{
    auto player = makePlayer();
    player->Open(m_twoTrack);
    QVERIFY(QTest::qWaitFor([&] { return player->audioTrackCount() == 2; }, 5000));
    player->nextAudioTrack();
    player->setFileName(m_twoTrack);
    player->Play();
    QVERIFY(playToEnd(*player));
    player->Open(m_stereo);
    QVERIFY(QTest::qWaitFor([&] { return player->audioTrackCount() == 1; }, 5000));
    QCOMPARE(player->audioTrack(), 1);
    player->nextAudioTrack(); // one track: nothing changes
    QCOMPARE(player->audioTrack(), 1);
    QVERIFY(playToEnd(*player));
    const Pcm pcm = finish(player);
    const double end = pcm.seconds();
    // The second play of the two-track clip, then the stereo clip.
    const double track = peakFrequency(pcm.left, end - 5.0, end - 2.4);
    QVERIFY2(near(track, 660), qPrintable(QString::number(track)));
    const double l = peakFrequency(pcm.left, end - 1.5, end - 0.3);
    const double r = peakFrequency(pcm.right, end - 1.5, end - 0.3);
    QVERIFY2(near(l, 440) && near(r, 660), qPrintable(QStringLiteral("%1 %2").arg(l).arg(r)));
}

void TestKaraokeAudio::chosenTrackCarriesAsShown_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("presses"); // of 音轨 on the first file
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("nextTracks");
    QTest::addColumn<int>("shown"); // the track the next file plays
    QTest::addColumn<double>("heard");
    QTest::newRow("three to two, track 2") << "three" << 1 << "two" << 2 << 2 << 660.0;
    QTest::newRow("three to two, track 3") << "three" << 2 << "two" << 2 << 1 << 440.0;
    QTest::newRow("two to two, track 2") << "two" << 1 << "two" << 2 << 2 << 660.0;
    QTest::newRow("two to three, track 2") << "two" << 1 << "three" << 3 << 2 << 660.0;
    QTest::newRow("three to one, track 3") << "three" << 2 << "stereo" << 1 << 1 << 440.0;
}

// What the next file plays is what the player says it plays, and the next
// press of 音轨 moves from there.
void TestKaraokeAudio::chosenTrackCarriesAsShown()
{
    QFETCH(QString, first);
    QFETCH(int, presses);
    QFETCH(QString, next);
    QFETCH(int, nextTracks);
    QFETCH(int, shown);
    QFETCH(double, heard);
    const QHash<QString, QString> clips{
        {"three", m_threeTrack}, {"two", m_twoTrack}, {"stereo", m_stereo}};
    auto player = makePlayer();
    player->Open(clips[first]);
    QVERIFY(QTest::qWaitFor([&] { return player->audioTrackCount() > 1; }, 5000));
    QVERIFY(waitForPosition(*player, 0.3));
    for (int i = 0; i < presses; ++i)
        player->nextAudioTrack();
    QTest::qWait(300);
    QSignalSpy known(player.get(), &MediaPlayer::audioTracksKnown);
    player->Open(clips[next]);
    QVERIFY(QTest::qWaitFor([&] { return player->audioTrackCount() == nextTracks; }, 5000));
    QCOMPARE(player->audioTrack(), shown);
    // The choice goes out with the tracks, so the window can say which
    // track plays when the file lacks it.
    QVERIFY(!known.isEmpty() || known.wait(2000));
    QCOMPARE(known.last().at(0).toInt(), 1 + presses);
    QVERIFY(waitForPosition(*player, 1.8));
    const double at = player->CurrentPosition();
    const Pcm pcm = finish(player);
    // The last second heard, the next file's own (its first 0.3 s after the
    // change left out).
    const double end = pcm.seconds();
    const double f = peakFrequency(pcm.left, end - qMin(1.2, at - 0.3), end - 0.1);
    QVERIFY2(near(f, heard), qPrintable(QString::number(f)));
}

void TestKaraokeAudio::skipEndsTheFile()
{
    auto player = makePlayer();
    player->skip(); // nothing open: nothing happens
    QCOMPARE(player->CurrentPosition(), 0.0);
    player->Open(m_long);
    QVERIFY(waitForPosition(*player, 0.5));
    QElapsedTimer clock;
    clock.start();
    player->skip();
    QVERIFY(player->Duration() > 3.9);
    QCOMPARE(player->CurrentPosition(), player->Duration());
    // It stays ended, and the sound stops.
    QTest::qWait(400);
    QCOMPARE(player->CurrentPosition(), player->Duration());
    QVERIFY(!player->isPlaying());
    // Play starts it again from the beginning, as after a natural end.
    player->Play();
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 0.1; }, 3000));
    QVERIFY(player->CurrentPosition() < 1.5);
    player->Pause();
    const Pcm pcm = finish(player);
    QVERIFY2(pcm.seconds() < 4.0, qPrintable(QString::number(pcm.seconds())));
}

QTEST_GUILESS_MAIN(TestKaraokeAudio)
#include "tst_karaokeaudio.moc"
