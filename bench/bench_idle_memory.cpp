// Memory of the program at rest: started as a user starts it, measured once
// the main window has been up for a while with nothing playing, beside the
// mpv command idling with its window open (mpv --idle --force-window) in the
// same run. Resident memory and, where the kernel tells it, the proportional
// share (PSS). Needs a display (bench.sh runs it under Xvfb).

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace {

struct Memory {
    double rssMiB = -1;
    double pssMiB = -1;
};

// From /proc/<pid>/smaps_rollup (PSS) or status (resident only).
Memory memoryOf(qint64 pid)
{
    Memory m;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 2 && f[0] == "Rss:")
                m.rssMiB = f[1].toDouble() / 1024;
            else if (f.size() >= 2 && f[0] == "Pss:")
                m.pssMiB = f[1].toDouble() / 1024;
        }
    }
    if (m.rssMiB < 0) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    m.rssMiB = line.simplified().split(' ').value(1).toDouble() / 1024;
            }
        }
    }
    return m;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

// Starts a program, lets it settle, and reads its memory a few times (the
// lowest reading: memory a busy moment held and gave back does not count).
Memory idleMemory(const QString &program, const QStringList &args, int settleMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(program, args);
    Memory best;
    if (!child.waitForStarted(10000))
        return best;
    QThread::msleep(settleMs);
    for (int i = 0; i < 5 && child.state() == QProcess::Running; ++i) {
        const Memory m = memoryOf(child.processId());
        if (best.rssMiB < 0 || m.rssMiB < best.rssMiB)
            best = m;
        QThread::msleep(200);
    }
    child.kill();
    child.waitForFinished(5000);
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QS_PROGRAM);
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty()) {
        std::fprintf(stderr, "the mpv command is needed (scripts/bench.sh installs it)\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs a display\n");
        return 1;
    }
    std::printf("memory at rest: the program 3 s after its main window shows (start-up screen "
                "2 s), the mpv command idling with its window (load average %s)\n",
                qPrintable(loadAverage()));
    // The start-up screen takes two seconds; then three at rest.
    const Memory ours = idleMemory(program, {}, 5000);
    const Memory theirs = idleMemory(mpv,
                                     {QStringLiteral("--no-config"), QStringLiteral("--idle=yes"),
                                      QStringLiteral("--force-window=yes"),
                                      QStringLiteral("--geometry=321x273"),
                                      QStringLiteral("--no-terminal")},
                                     3000);
    std::printf("  quillsong  resident %6.1f MiB  PSS %6.1f MiB\n", ours.rssMiB, ours.pssMiB);
    std::printf("  mpv        resident %6.1f MiB  PSS %6.1f MiB\n", theirs.rssMiB, theirs.pssMiB);
    if (ours.rssMiB <= 0 || theirs.rssMiB <= 0) {
        std::printf("  a run failed\n");
        return 1;
    }
    const double ratio = ours.rssMiB / theirs.rssMiB;
    std::printf("  resident ratio %.2fx", ratio);
    if (ours.pssMiB > 0 && theirs.pssMiB > 0)
        std::printf(", PSS ratio %.2fx", ours.pssMiB / theirs.pssMiB);
    std::printf("   goal <= 0.6x: %s   (load average at end %s)\n", ratio <= 0.6 ? "met" : "MISSED",
                qPrintable(loadAverage()));
    return 0;
}
