// The pause between songs as a user sees it. A play list of a red and a blue
// clip loops in the program's main window, then in the mpv command (its own
// play list, --loop-playlist, a window of the same size), one after the
// other and twice each in one run. Meanwhile one pixel in the middle of the
// picture is read from the screen (the X server's root window) as often as
// the server answers, from this process, which plays nothing itself.
//
// The clips alternate between two shades every frame, so the samples show
// when each frame appeared. The pause at a change of song runs from the end
// of one clip, as its own frames' timing puts it, to the first frame of the
// next on screen (see analyse()). With sound (a PulseAudio server of its
// own), the tone of each next clip is found in a recording of the output
// and set beside its first frame. Needs an X display (bench.sh runs it
// under Xvfb), ffmpeg and the mpv command.

#include "pcm.h"
#include "pixelsampler.h"
#include "platform/commondialog.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "soundserver.h"
#include "startup/storewiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr double kFrameMs = 1000.0 / kFps;
constexpr double kClipSeconds = 1.0;
constexpr QSize kClipSize(320, 240);
// Each run: changes of song seen, after the first ones (start-up) are dropped.
// With sound, 60 changes in all.
constexpr int kGapsPerRun = 12;
constexpr int kGapsPerSoundRun = 30;
constexpr int kWarmupGaps = 2;
// Each clip's tone, to tell at the sound output which song is heard.
constexpr double kTone[2] = {400, 1000};

// ---- What the samples show ----

// The clips' frames cycle through four shades, frame n having shade n % 4.
constexpr int kShades = 4;
constexpr int kShadeTop[kShades] = {240, 192, 144, 96};

// 0 red, 1 blue, -1 anything else; shade tells the frame's shade.
int clipOf(quint32 rgb, int *shade)
{
    const int r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    const int top = std::max({r, g, b});
    *shade = 0;
    for (int k = 1; k < kShades; ++k) {
        if (std::abs(top - kShadeTop[k]) < std::abs(top - kShadeTop[*shade]))
            *shade = k;
    }
    if (top < 70)
        return -1;
    if (r == top && r > 2 * std::max(g, b))
        return 0;
    if (b == top && b > 2 * std::max(r, g))
        return 1;
    return -1;
}

struct Gaps {
    std::vector<double> pauseMs; // one clip's end -> the next clip's clock start
    std::vector<double> firstMs; // one clip's end -> the next clip's first frame
    std::vector<double> blankMs; // last sample of one clip -> first of the next
    // Each change counted: the next clip's first frame on screen, which clip.
    std::vector<double> shownMs;
    std::vector<int> clips;
};

// A new frame shows as a change of colour or of shade. Each clip's frames
// give its clock: frame n (its number follows from the time since the clip's
// first frame and from its shade, n % 4) shows at base + n frame times, base
// being the median over the clip. The pause at a change of song is the time
// the next clip's clock starts after the end of the one before (its base +
// 1 s): how much later the next song runs than if it followed seamlessly. A
// freeze before the end, a wait for the next file, a black picture or a
// first frame that shows and then stands still all count. Beside it: from
// that end to the next clip's first frame on screen.
Gaps analyse(const std::vector<pixels::Sample> &changes)
{
    struct Frame {
        double ms;
        int clip;
        int shade;
    };
    std::vector<Frame> frames;
    std::vector<size_t> starts;   // indexes into frames where a clip begins
    std::vector<double> lastSeen; // the old clip's colour last read, per start
    int current = -1;
    int shade = -1;
    double lastClipSample = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
        int bright = 0;
        const int clip = clipOf(changes[i].rgb, &bright);
        if (clip < 0)
            continue;
        if (clip != current) {
            starts.push_back(frames.size());
            lastSeen.push_back(lastClipSample);
        }
        if (clip != current || bright != shade)
            frames.push_back({changes[i].ms, clip, bright});
        current = clip;
        shade = bright;
        lastClipSample = i + 1 < changes.size() ? changes[i + 1].ms : changes[i].ms;
    }
    const int framesPerClip = int(kClipSeconds * kFps + 0.5);
    // Each whole clip's clock: when its frame 0 was due, from its frames.
    auto clockOf = [&](size_t first, size_t next) -> std::optional<double> {
        const double t0 = frames[first].ms;
        std::vector<double> bases;
        for (size_t f = first; f < next; ++f) {
            // The nearest frame number with this frame's shade.
            const double x = (frames[f].ms - t0) / kFrameMs;
            const int n =
                int(std::lround((x - frames[f].shade) / kShades)) * kShades + frames[f].shade;
            if (n >= 3) // past the start's own unevenness
                bases.push_back(frames[f].ms - n * kFrameMs);
        }
        if (bases.size() < 5)
            return std::nullopt;
        std::sort(bases.begin(), bases.end());
        return bases[bases.size() / 2];
    };
    Gaps gaps;
    // The first clip seen may have started before sampling did, the last
    // may not be over.
    for (size_t k = 1 + kWarmupGaps; k + 1 < starts.size(); ++k) {
        const auto before = clockOf(starts[k - 1], starts[k]);
        const auto after = clockOf(starts[k], starts[k + 1]);
        if (!before || !after)
            continue;
        const double end = *before + framesPerClip * kFrameMs;
        const double first = frames[starts[k]].ms;
        gaps.pauseMs.push_back(*after - end);
        gaps.firstMs.push_back(first - end);
        gaps.blankMs.push_back(first - lastSeen[k]);
        gaps.shownMs.push_back(first);
        gaps.clips.push_back(frames[starts[k]].clip);
        if (qEnvironmentVariableIsSet("BENCH_GAP_DUMP")) {
            QStringList around;
            for (const Frame &fr : frames) {
                if (fr.ms > first - 300 && fr.ms < first + 200)
                    around << QString::number(fr.ms - first, 'f', 0);
            }
            std::printf("    %5.0f (end %5.0f, next clock %5.0f): %s\n", gaps.pauseMs.back(),
                        end - first, *after - first, qPrintable(around.join(u' ')));
        }
    }
    return gaps;
}

// For each change: when the next clip's tone began at the sound output,
// less when its first frame showed (ms; positive: heard after seen). NaN
// where no onset was found.
std::vector<double> soundLags(const Gaps &gaps, const sound::Recorder &recorder)
{
    std::vector<float> left, right;
    recorder.samples(&left, &right);
    const double start = recorder.startMs();
    constexpr size_t kWindow = sound::kRate / 200; // 5 ms, the tones on bin centres
    const auto msAt = [&](size_t sample) { return start + sample * 1000.0 / sound::kRate; };
    // Loud enough: a tenth of the tone's power at its loudest.
    double loudest[2] = {0, 0};
    for (size_t w = 0; w + kWindow <= left.size(); w += kWindow * 7) {
        for (int c = 0; c < 2; ++c)
            loudest[c] = std::max(loudest[c], pcm::goertzelPower(left, w, w + kWindow, kTone[c]));
    }
    std::vector<double> lags;
    for (size_t i = 0; i < gaps.shownMs.size(); ++i) {
        const int clip = gaps.clips[i];
        // From well inside the clip before, whose tone is still heard.
        const double from = gaps.shownMs[i] - 500;
        size_t w = size_t(std::max(0.0, (from - start) * sound::kRate / 1000));
        w -= w % kWindow;
        double onset = std::numeric_limits<double>::quiet_NaN();
        for (; w + kWindow <= left.size() && msAt(w) < gaps.shownMs[i] + 500; w += kWindow) {
            const double mine = pcm::goertzelPower(left, w, w + kWindow, kTone[clip]);
            const double other = pcm::goertzelPower(left, w, w + kWindow, kTone[1 - clip]);
            if (mine > loudest[clip] / 10 && mine > 4 * other) {
                onset = msAt(w);
                break;
            }
        }
        lags.push_back(onset - gaps.shownMs[i]);
    }
    return lags;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// ---- The clips ----

// A clip of one colour (channel 0 red, 2 blue), in four shades by frame,
// with a tone.
QString makeClip(const QTemporaryDir &dir, const QString &name, int channel, double tone)
{
    const QString path = dir.filePath(name);
    auto colour = [channel](int top) {
        const int low = top / 10;
        const int rgb[3] = {channel == 0 ? top : low, low, channel == 2 ? top : low};
        return QStringLiteral("0x%1%2%3")
            .arg(rgb[0], 2, 16, QChar(u'0'))
            .arg(rgb[1], 2, 16, QChar(u'0'))
            .arg(rgb[2], 2, 16, QChar(u'0'));
    };
    QString video = QStringLiteral("color=c=%1:s=%2x%3:r=%4:d=%5")
                        .arg(colour(kShadeTop[0]))
                        .arg(kClipSize.width())
                        .arg(kClipSize.height())
                        .arg(kFps)
                        .arg(kClipSeconds);
    for (int k = 1; k < kShades; ++k) {
        video += QStringLiteral(",drawbox=x=0:y=0:w=iw:h=ih:color=%1:t=fill:"
                                "enable='eq(mod(n\\,%2)\\,%3)'")
                     .arg(colour(kShadeTop[k]))
                     .arg(kShades)
                     .arg(k);
    }
    const QString audio = QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                              .arg(tone)
                              .arg(kClipSeconds);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error",    "-y",      "-f",   "lavfi", "-i",        video,
                  "-f", "lavfi",    "-i",      audio,  "-c:v",  "mpeg4",     "-q:v",
                  "2",  "-pix_fmt", "yuv420p", "-c:a", "aac",   "-shortest", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// ---- The two players ----

struct Player {
    QString name;
    std::vector<double> pauseMs, firstMs, blankMs;
    std::vector<double> soundLagMs; // with sound: tone onset less first frame
    std::vector<double> rates;
    QStringList loads;
};

// Runs a player process until enough changes of song were seen at where().
bool sampleRun(QProcess &process, const std::function<std::optional<QPoint>()> &where, bool sound,
               Player &into)
{
    const int wanted = sound ? kGapsPerSoundRun : kGapsPerRun;
    if (!process.waitForStarted(10000))
        return false;
    std::optional<QPoint> at;
    QElapsedTimer clock;
    clock.start();
    while (!(at = where()) && clock.elapsed() < 20000 && process.state() == QProcess::Running)
        QThread::msleep(20);
    if (!at)
        return false;
    sound::Recorder recorder;
    if (sound && !recorder.start())
        return false;
    pixels::PixelSampler sampler;
    if (!sampler.start(*at))
        return false;
    const QString loadBefore = loadAverage();
    Gaps gaps;
    while (clock.elapsed() < 150000 && process.state() == QProcess::Running) {
        QThread::msleep(250);
        gaps = analyse(sampler.changes());
        if (int(gaps.pauseMs.size()) >= wanted)
            break;
    }
    sampler.stop();
    if (sound) {
        recorder.stop();
        const std::vector<double> lags = soundLags(gaps, recorder);
        into.soundLagMs.insert(into.soundLagMs.end(), lags.begin(), lags.end());
    }
    into.rates.push_back(sampler.samplesPerSecond());
    into.loads << loadBefore;
    process.kill();
    process.waitForFinished(5000);
    into.pauseMs.insert(into.pauseMs.end(), gaps.pauseMs.begin(), gaps.pauseMs.end());
    into.blankMs.insert(into.blankMs.end(), gaps.blankMs.begin(), gaps.blankMs.end());
    into.firstMs.insert(into.firstMs.end(), gaps.firstMs.begin(), gaps.firstMs.end());
    return int(gaps.pauseMs.size()) >= wanted;
}

// The program's run also tells the size of its video area (mpv's window
// gets the same).
bool runProgram(const QString &list, bool sound, Player &into, QSize *videoSize)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), list, sound ? QStringLiteral("sound") : QString()});
    QByteArray out;
    return sampleRun(
        child,
        [&]() -> std::optional<QPoint> {
            child.waitForReadyRead(10);
            out += child.readAllStandardOutput();
            const int at = out.indexOf("video ");
            if (at < 0 || out.indexOf('\n', at) < 0)
                return std::nullopt;
            const QList<QByteArray> v = out.mid(at + 6, out.indexOf('\n', at) - at - 6).split(' ');
            *videoSize = QSize(v.value(2).toInt(), v.value(3).toInt());
            return QPoint(v.value(0).toInt(), v.value(1).toInt());
        },
        sound, into);
}

bool runMpv(const QString &mpv, const QStringList &clips, const QSize &size, bool sound,
            Player &into, const QStringList &extra = {})
{
    const QPoint origin(600, 100);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--no-config"),
                     QStringLiteral("--loop-playlist=inf"),
                     QStringLiteral("--no-border"),
                     QStringLiteral("--osd-level=0"),
                     QStringLiteral("--no-osc"),
                     QStringLiteral("--really-quiet"),
                     QStringLiteral("--geometry=%1x%2+%3+%4")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(origin.x())
                         .arg(origin.y())};
    if (!sound)
        args << QStringLiteral("--ao=null");
    child.start(mpv, args + extra + clips);
    QElapsedTimer started;
    started.start();
    return sampleRun(
        child,
        [&]() -> std::optional<QPoint> {
            // mpv's window needs a moment to appear; the first changes of
            // song are dropped anyway.
            if (started.elapsed() < 300)
                return std::nullopt;
            return origin + QPoint(size.width() / 2, size.height() / 2);
        },
        sound, into);
}

// The program's side: the main window plays the list through its own
// open-list command, with the real player and the real advance.
int child(const QString &list, bool sound)
{
    Module1::reset();
    MpvPlayer::Options options;
    options.nullAudio = !sound;
    auto *player = new MpvPlayer(options);
    FrmMain frm(player);
    wireStore(&frm, nullptr);
    frm.CommonDialog1.setResponder(
        [&](const CommonDialog::Request &) { return std::optional<QString>(list); });
    frm.move(0, 0);
    frm.show();
    if (!QTest::qWaitForWindowExposed(&frm))
        return 1;
    QWidget *video = player->widget();
    const QPoint centre = video->mapToGlobal(video->rect().center());
    std::printf("video %d %d %d %d\n", centre.x(), centre.y(), video->width(), video->height());
    std::fflush(stdout);
    frm.mnuOpenList_Click();
    return QApplication::exec();
}

void report(const Player &p)
{
    std::printf("  %-10s pause median %6.1f ms  p90 %6.1f  max %6.1f  | end to first frame: median "
                "%6.1f p90 %6.1f | black between: median %4.1f | n=%zu, %.0f samples/s, load %s\n",
                qPrintable(p.name), percentile(p.pauseMs, 0.5), percentile(p.pauseMs, 0.9),
                percentile(p.pauseMs, 1.0), percentile(p.firstMs, 0.5), percentile(p.firstMs, 0.9),
                percentile(p.blankMs, 0.5), p.pauseMs.size(),
                p.rates.empty() ? 0.0 : *std::min_element(p.rates.begin(), p.rates.end()),
                qPrintable(p.loads.join(QStringLiteral(" | "))));
    if (p.soundLagMs.empty())
        return;
    std::vector<double> found, size;
    for (const double lag : p.soundLagMs) {
        if (!std::isnan(lag)) {
            found.push_back(lag);
            size.push_back(std::abs(lag));
        }
    }
    std::printf("  %-10s tone of the next song after its first frame: median %+6.1f ms, largest "
                "difference %6.1f ms; not heard %zu of %zu\n",
                "", percentile(found, 0.5), percentile(size, 1.0),
                p.soundLagMs.size() - found.size(), p.soundLagMs.size());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), argc > 3 && qstrcmp(argv[3], "sound") == 0);
    }
    QApplication app(argc, argv);
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::fprintf(stderr, "the mpv and ffmpeg commands are needed (scripts/bench.sh installs "
                             "them)\n");
        return 1;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X display (QT_QPA_PLATFORM=xcb)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QStringList clips{makeClip(dir, QStringLiteral("red.mp4"), 0, kTone[0]),
                            makeClip(dir, QStringLiteral("blue.mp4"), 2, kTone[1])};
    if (clips.contains(QString())) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }
    const QString list = dir.filePath(QStringLiteral("gap.drb"));
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly) || !f.write(Module1::listFileBytes(clips)))
            return 1;
    }
    std::printf(
        "pause between songs as seen on screen: a red and a blue %.0f s clip (%d fps) "
        "loop; the pause is how much later the next clip runs than a seamless follow-on (by the "
        "clips' frame clocks); %d changes per run, two runs each\n",
        kClipSeconds, kFps, kGapsPerRun);
    int failures = 0;
    QSize videoSize(321, 273);
    // A sound server of its own, so sound is measured on any machine.
    sound::Server server;
    for (const bool sound : {false, true}) {
        QString error;
        if (sound && !server.start(&error)) {
            std::printf(" with sound: %s\n", qPrintable(error));
            ++failures;
            continue;
        }
        std::printf(" %s sound (load average at start: %s)\n", sound ? "with" : "without",
                    qPrintable(loadAverage()));
        Player ours;
        ours.name = QStringLiteral("quillsong");
        Player theirs;
        theirs.name = QStringLiteral("mpv");
        // The same command showing each frame at its time rather than 50 ms
        // ahead of it (mpv's default expects a display that shows a frame
        // at its next refresh; this virtual one shows it at once), as our
        // player draws them. It tells the sound's lag along the recording.
        Player timed;
        timed.name = QStringLiteral("mpv timed");
        const QStringList onTime{QStringLiteral("--video-timing-offset=0")};
        for (int round = 0; round < 2; ++round) {
            if (!runProgram(list, sound, ours, &videoSize)) {
                std::printf("  quillsong: run %d saw too few changes of song\n", round + 1);
                ++failures;
            }
            if (!runMpv(mpv, clips, videoSize, sound, theirs)) {
                std::printf("  mpv: run %d saw too few changes of song\n", round + 1);
                ++failures;
            }
            if (sound && !runMpv(mpv, clips, videoSize, sound, timed, onTime)) {
                std::printf("  mpv timed: run %d saw too few changes of song\n", round + 1);
                ++failures;
            }
        }
        report(ours);
        report(theirs);
        if (sound)
            report(timed);
        const double med = percentile(ours.pauseMs, 0.5);
        const double mpvMed = percentile(theirs.pauseMs, 0.5);
        const double p90 = percentile(ours.pauseMs, 0.9);
        const double ratio = med / std::max(1.0, mpvMed);
        // The tail as well: one long pause in a dozen is what a listener notices.
        const double p90Ratio = p90 / std::max(1.0, percentile(theirs.pauseMs, 0.9));
        std::printf("  ratio of medians %.2fx, of p90s %.2fx   goal <= 1.5x: %s; p90 < 50 ms: %s\n",
                    ratio, p90Ratio, ratio <= 1.5 ? "met" : "MISSED", p90 < 50 ? "met" : "MISSED");
        if (sound) {
            const double worst = percentile(ours.pauseMs, 1.0);
            // The recording reaches this process a little late (the sink's
            // monitor); the mpv command showing frames at their time tells
            // by how much.
            std::vector<double> theirLags;
            for (const double lag : timed.soundLagMs) {
                if (!std::isnan(lag))
                    theirLags.push_back(lag);
            }
            const double chain = theirLags.empty() ? 0 : percentile(theirLags, 0.5);
            bool follows = !ours.soundLagMs.empty();
            double largest = 0;
            for (const double lag : ours.soundLagMs) {
                follows = follows && std::abs(lag - chain) <= 50;
                largest = std::max(largest, std::abs(lag - chain));
            }
            std::printf("  with sound: no change over 100 ms: %s; every tone within 50 ms of its "
                        "first frame (less the recording's own %.1f ms, as mpv timed hears it, largest %.1f ms): %s\n",
                        worst <= 100 ? "met" : "MISSED", chain, largest,
                        follows ? "met" : "MISSED");
        }
    }
    std::printf(" load average at end: %s\n", qPrintable(loadAverage()));
    return failures ? 1 : 0;
}
