// The cost of playing: CPU time (user + system, all threads) of the program
// playing a 10-second 720p H.264 clip in its main window, beside the mpv
// command playing the same clip in a window of the video's size, one after
// the other in one run. Each is counted from the start of playback to its
// end, teardown left out on both sides; dropped frames come from mpv's own
// counters. Needs a display (bench.sh runs it under Xvfb) and the mpv command.
// The program also plays it with the key raised by two semitones (a pitch
// shifter in the sound's path), beside its run at the original key.

#include "platform/commondialog.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// CPU seconds a running process has used, from /proc.
double processCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

struct Run {
    double cpuSeconds = -1;
    double wallSeconds = -1;
    qint64 dropped = -1;
};

// The run with the median CPU time, its wall time and drops with it; the
// drops are the most of any run, so one bad round is not hidden.
Run medianRun(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.cpuSeconds < b.cpuSeconds; });
    Run median = runs[runs.size() / 2];
    for (const Run &r : runs)
        median.dropped = std::max(median.dropped, r.dropped);
    return median;
}

// Waits for a child started with QProcess and returns its whole CPU time.
double reapCpu(QProcess &process)
{
    const qint64 pid = process.processId();
    // QProcess reaps the child itself; read its total just before it goes.
    double last = processCpu(pid);
    while (process.state() != QProcess::NotRunning) {
        const double now = processCpu(pid);
        if (now >= 0)
            last = now;
        process.waitForFinished(20);
    }
    return last;
}

Run runProgram(const QString &self, const QString &clip, int key)
{
    Run run;
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(self, {QStringLiteral("--child"), clip, QString::number(key)});
    if (!child.waitForStarted())
        return run;
    double startCpu = -1;
    QElapsedTimer wall;
    QByteArray out;
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(5);
        out += child.readAllStandardOutput();
        if (startCpu < 0 && out.contains("playing\n")) {
            startCpu = processCpu(child.processId());
            wall.start();
        }
        if (out.contains("dropped"))
            break;
    }
    const double endCpu = reapCpu(child);
    run.wallSeconds = wall.isValid() ? double(wall.elapsed()) / 1000 : -1;
    out += child.readAllStandardOutput();
    const int at = out.indexOf("dropped ");
    if (at >= 0)
        run.dropped = out.mid(at + 8).trimmed().toLongLong();
    if (startCpu >= 0 && endCpu >= 0)
        run.cpuSeconds = endCpu - startCpu;
    return run;
}

Run runMpv(const QString &mpv, const QString &clip, const QSize &size, const QString &socketPath)
{
    Run run;
    QProcess child;
    child.start(mpv, {QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                      QStringLiteral("--no-audio-display"), QStringLiteral("--osd-level=0"),
                      QStringLiteral("--no-osc"), QStringLiteral("--no-terminal"),
                      QStringLiteral("--geometry=%1x%2").arg(size.width()).arg(size.height()),
                      QStringLiteral("--input-ipc-server=") + socketPath, clip});
    if (!child.waitForStarted())
        return run;
    QLocalSocket socket;
    for (int i = 0; i < 500 && socket.state() != QLocalSocket::ConnectedState; ++i) {
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(10))
            QTest::qWait(10);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return run;
    socket.write(R"({"command":["observe_property",1,"playback-time"]})"
                 "\n"
                 R"({"command":["observe_property",2,"frame-drop-count"]})"
                 "\n"
                 R"({"command":["observe_property",3,"decoder-frame-drop-count"]})"
                 "\n");
    double startCpu = -1, endCpu = -1;
    QElapsedTimer wall;
    qint64 drops[2] = {0, 0};
    QByteArray buffer;
    while (child.state() != QProcess::NotRunning) {
        socket.waitForReadyRead(5);
        buffer += socket.readAll();
        int newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QJsonObject message = QJsonDocument::fromJson(buffer.left(newline)).object();
            buffer.remove(0, newline + 1);
            // Played out: mpv's teardown from here on is not playing, and
            // the program's side is not counted past its end either.
            if (message.value("event").toString() == QLatin1String("end-file") && endCpu < 0) {
                endCpu = processCpu(child.processId());
                run.wallSeconds = wall.isValid() ? double(wall.elapsed()) / 1000 : -1;
            }
            if (message.value("event").toString() != QLatin1String("property-change"))
                continue;
            const int id = message.value("id").toInt();
            const QJsonValue data = message.value("data");
            if (id == 1 && startCpu < 0 && data.isDouble()) {
                startCpu = processCpu(child.processId());
                wall.start();
            } else if ((id == 2 || id == 3) && data.isDouble()) {
                drops[id - 2] = qint64(data.toDouble());
            }
        }
        if (socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    if (endCpu < 0) {
        endCpu = reapCpu(child);
        run.wallSeconds = wall.isValid() ? double(wall.elapsed()) / 1000 : -1;
    } else {
        reapCpu(child);
    }
    run.dropped = drops[0] + drops[1];
    if (startCpu >= 0 && endCpu >= 0)
        run.cpuSeconds = endCpu - startCpu;
    return run;
}

// The program's side: the main window plays the clip through its own
// open-one-file command and ends once the clip has played to its end.
int child(const QString &clip, int key)
{
    Module1::reset();
    MpvPlayer::Options options;
    options.nullAudio = true;
    auto *player = new MpvPlayer(options);
    FrmMain frm(player);
    wireStore(&frm, nullptr);
    frm.CommonDialog1.setResponder(
        [&](const CommonDialog::Request &) { return std::optional<QString>(clip); });
    frm.show();
    if (!QTest::qWaitForWindowExposed(&frm))
        return 1;
    bool ended = false;
    qint64 dropped = 0;
    QEventLoop loop;
    QObject::connect(player, &MpvPlayer::ended, [&] {
        dropped = player->droppedFrames();
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    frm.mnuOpenSingle_Click();
    player->setKey(key);
    std::printf("playing\n");
    std::fflush(stdout);
    loop.exec();
    std::printf("dropped %lld\n", static_cast<long long>(dropped));
    std::fflush(stdout);
    // Straight out, as mpv does at the end: teardown is not playing.
    std::_Exit(ended ? 0 : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));

    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty()) {
        std::fprintf(stderr, "the mpv command is needed (scripts/bench.sh installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip720.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=size=1280x720:rate=30",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=48000",
                                            "-t",
                                            "10",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "veryfast",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-c:a",
                                            "aac",
                                            clip});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return 1;
    }

    // The video area of the main window, in pixels.
    QSize videoSize;
    {
        MpvPlayer::Options options;
        options.nullAudio = true;
        FrmMain probe(new MpvPlayer(options));
        if (QWidget *video = probe.MediaPlayer1->widget())
            videoSize = video->size();
    }
    std::printf("cost of playing a 10 s 720p H.264 clip in a %dx%d video area (CPU from the "
                "start of playback to its end, teardown counted on neither side)\n",
                videoSize.width(), videoSize.height());

    // Rounds taken in turn and the median of each side: on a shared machine
    // one run alone can be off by a fifth.
    constexpr int rounds = 3;
    std::vector<Run> oursRuns, raisedRuns, theirsRuns;
    for (int round = 1; round <= rounds; ++round) {
        oursRuns.push_back(runProgram(QCoreApplication::applicationFilePath(), clip, 0));
        raisedRuns.push_back(runProgram(QCoreApplication::applicationFilePath(), clip, 2));
        theirsRuns.push_back(
            runMpv(mpv, clip, videoSize, dir.filePath(QStringLiteral("mpv.sock"))));
        std::printf("  round %d: quillsong %.2f s, key +2 %.2f s, mpv %.2f s CPU\n", round,
                    oursRuns.back().cpuSeconds, raisedRuns.back().cpuSeconds,
                    theirsRuns.back().cpuSeconds);
    }
    const Run ours = medianRun(oursRuns);
    const Run raised = medianRun(raisedRuns);
    const Run theirs = medianRun(theirsRuns);
    std::printf("  medians of %d rounds:\n", rounds);
    std::printf("  quillsong  CPU %6.2f s over %5.2f s, dropped frames %lld\n", ours.cpuSeconds,
                ours.wallSeconds, static_cast<long long>(ours.dropped));
    std::printf("  key +2     CPU %6.2f s over %5.2f s, dropped frames %lld\n", raised.cpuSeconds,
                raised.wallSeconds, static_cast<long long>(raised.dropped));
    std::printf("  mpv        CPU %6.2f s over %5.2f s, dropped frames %lld\n", theirs.cpuSeconds,
                theirs.wallSeconds, static_cast<long long>(theirs.dropped));
    const auto failed = [](const std::vector<Run> &runs) {
        return std::any_of(runs.begin(), runs.end(),
                           [](const Run &r) { return r.cpuSeconds <= 0; });
    };
    if (failed(oursRuns) || failed(raisedRuns) || failed(theirsRuns)) {
        std::printf("  a run failed\n");
        return 1;
    }
    const double ratio = ours.cpuSeconds / theirs.cpuSeconds;
    std::printf("  ratio %.2fx   goal <= 1.0x: %s; no frame dropped that mpv keeps: %s\n", ratio,
                ratio <= 1.0 ? "met" : "MISSED", ours.dropped <= theirs.dropped ? "met" : "MISSED");
    const double keyRatio = raised.cpuSeconds / ours.cpuSeconds;
    std::printf("  key +2 against the original key %.2fx   goal <= 1.6x: %s\n", keyRatio,
                keyRatio <= 1.6 ? "met" : "MISSED");
    return 0;
}
