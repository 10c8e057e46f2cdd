// Songs with sound change as a user sees and hears them: a list of a red, a
// green and a blue clip, each with a tone of its own, opened through the main
// window's open-list command and played through a sound server of the
// test's own. The picture is read from the screen, the sound from the sink.
#include "pcm.h"
#include "pixelsampler.h"
#include "platform/commondialog.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "soundserver.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr double kSongMs = 2000;
// A song held on, replayed or cut short shows as a whole second or more;
// what is allowed is the scheduling of a busy machine.
constexpr double kLengthSlackMs = 350;
constexpr double kSoundSlackMs = 200;
constexpr int kChanges = 30;

struct Song {
    const char *name;
    QColor colour;
    int toneHz; // on a 10 ms window's bin, so the tones stay apart
};
const Song kSongs[] = {
    {"red.mp4", QColor(255, 0, 0), 400},
    {"green.mp4", QColor(0, 255, 0), 1000},
    {"blue.mp4", QColor(0, 0, 255), 2400},
};
constexpr int kSongCount = 3;

// The song a pixel shows; -1 for anything else (black between songs).
int songOf(quint32 rgb)
{
    const int c[3] = {int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)};
    for (int k = 0; k < kSongCount; ++k) {
        if (c[k] > 120 && c[k] > 2 * c[(k + 1) % 3] && c[k] > 2 * c[(k + 2) % 3])
            return k;
    }
    return -1;
}

struct Start {
    int song;
    double ms;
};

// Where each song began on screen, in the order shown.
std::vector<Start> pictureStarts(const std::vector<pixels::Sample> &changes)
{
    std::vector<Start> starts;
    for (const pixels::Sample &sample : changes) {
        const int song = songOf(sample.rgb);
        if (song >= 0 && (starts.empty() || starts.back().song != song))
            starts.push_back({song, sample.ms});
    }
    return starts;
}

// Where each song's tone began at the sound output, in the order heard.
std::vector<Start> soundStarts(const sound::Recorder &recorder)
{
    std::vector<float> left, right;
    recorder.samples(&left, &right);
    constexpr size_t kWindow = sound::kRate / 100;
    std::vector<Start> starts;
    double loudest = 0;
    std::vector<std::array<double, kSongCount>> power;
    for (size_t w = 0; w + kWindow <= left.size(); w += kWindow) {
        std::array<double, kSongCount> p{};
        for (int k = 0; k < kSongCount; ++k) {
            p[k] = pcm::goertzelPower(left, w, w + kWindow, kSongs[k].toneHz);
            loudest = std::max(loudest, p[k]);
        }
        power.push_back(p);
    }
    for (size_t i = 0; i < power.size(); ++i) {
        const auto &p = power[i];
        const int top = int(std::max_element(p.begin(), p.end()) - p.begin());
        bool clear = p[top] > loudest / 10;
        for (int k = 0; k < kSongCount; ++k)
            clear = clear && (k == top || p[top] > 4 * p[k]);
        if (clear && (starts.empty() || starts.back().song != top))
            starts.push_back({top, recorder.startMs() + i * kWindow * 1000.0 / sound::kRate});
    }
    return starts;
}

} // namespace

class TestSongChange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void changesShowEachSongInOrderForItsLength();

private:
    QTemporaryDir m_dir;
    sound::Server m_server;
};

void TestSongChange::initTestCase()
{
    if (!TestMedia::ffmpegAvailable())
        QFAIL("the ffmpeg command is needed (scripts/setup.sh installs it)");
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestSongChange::changesShowEachSongInOrderForItsLength()
{
    QStringList files;
    for (const Song &song : kSongs) {
        files << TestMedia::makeClip(m_dir, QString::fromLatin1(song.name), kSongMs / 1000,
                                     song.colour, true, QSize(320, 240), song.toneHz);
        QVERIFY(!files.back().isEmpty());
    }
    const QString list =
        TestMedia::writeFile(m_dir, QStringLiteral("songs.drb"), Module1::listFileBytes(files));

    Module1::reset();
    auto *player = new MpvPlayer(MpvPlayer::Options{});
    FrmMain w(player);
    wireStore(&w, nullptr);
    w.CommonDialog1.setResponder(
        [&](const CommonDialog::Request &) { return std::optional<QString>(list); });
    w.move(0, 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *video = player->widget();
    QVERIFY(video);

    sound::Recorder recorder;
    QVERIFY(recorder.start());
    pixels::PixelSampler sampler;
    QVERIFY(sampler.start(video->mapToGlobal(video->rect().center())));
    w.mnuOpenList_Click();
    // The first song, every change, and the start of the song after the last.
    QTRY_VERIFY_WITH_TIMEOUT(int(pictureStarts(sampler.changes()).size()) >= kChanges + 2,
                             int(kSongMs) * (kChanges + 8));
    sampler.stop();
    recorder.stop();
    Module1::reset();

    const std::vector<Start> shown = pictureStarts(sampler.changes());
    const std::vector<Start> heard = soundStarts(recorder);
    QByteArray lengths, lags;
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        lengths += ' ' + QByteArray::number(shown[i + 1].ms - shown[i].ms, 'f', 0);
        if (i < heard.size())
            lags += ' ' + QByteArray::number(heard[i].ms - shown[i].ms, 'f', 0);
    }
    qInfo("on screen (ms):%s", lengths.constData());
    qInfo("heard after seen (ms):%s", lags.constData());
    // The first song also waits for the sound output to open: its first
    // frame stands until the sound server starts playing, as with the mpv
    // command. Each change after it is measured.
    QCOMPARE(shown.front().song, 0);
    for (int i = 1; i <= kChanges; ++i) {
        const QByteArray where = "song " + QByteArray::number(i + 1);
        QVERIFY2(shown[i].song == i % kSongCount, where + " shown out of order");
        const double length = shown[i + 1].ms - shown[i].ms;
        QVERIFY2(std::abs(length - kSongMs) <= kLengthSlackMs,
                 where + " on screen for " + QByteArray::number(length, 'f', 0) + " ms");
        // What is heard follows what is seen.
        QVERIFY2(i < int(heard.size()) && heard[i].song == i % kSongCount,
                 where + " not heard in order");
        const double lag = heard[i].ms - shown[i].ms;
        QVERIFY2(std::abs(lag) <= kSoundSlackMs,
                 where + " heard " + QByteArray::number(lag, 'f', 0) + " ms after it showed");
    }
}

QTEST_MAIN(TestSongChange)
#include "tst_songchange.moc"
