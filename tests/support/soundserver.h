#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A sound device for tests and benchmarks on any machine: a PulseAudio
// server of their own with one null sink, its socket in a private folder,
// stopped by its process id. mpv, in this process or in children, plays to
// it through PULSE_SERVER; what reaches the sink is recorded from its
// monitor with parec, 48 kHz stereo 16-bit.
namespace sound {

constexpr int kRate = 48000;

inline double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class Server {
public:
    ~Server() { stop(); }

    // Starts the server and points this process's PULSE_SERVER at it.
    bool start(QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no private folder");
            return false;
        }
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QFile script(m_dir.filePath(QStringLiteral("default.pa")));
        if (!script.open(QIODevice::WriteOnly) ||
            script.write("load-module module-null-sink sink_name=qs rate=48000 channels=2\n"
                         "set-default-sink qs\n"
                         "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                         QFile::encodeName(socket) + "\n") < 0) {
            *error = QStringLiteral("cannot write the server's start-up script");
            return false;
        }
        script.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Everything the server keeps goes to the private folder.
        for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH",
                                 "PULSE_STATE_PATH", "XDG_CONFIG_HOME"})
            env.insert(QString::fromLatin1(name), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // Goes with the test, even when the test is killed.
        m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.start(QStringLiteral("pulseaudio"),
                       {"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                        "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                        "--log-level=error"});
        if (!m_server.waitForStarted(5000)) {
            *error = QStringLiteral("pulseaudio does not start (scripts/setup.sh installs it)");
            return false;
        }
        m_pid = m_server.processId();
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(socket) && clock.elapsed() < 10000 &&
               m_server.state() == QProcess::Running)
            QThread::msleep(20);
        if (!QFile::exists(socket)) {
            *error = QStringLiteral("pulseaudio did not open its socket: ") +
                     QString::fromLocal8Bit(m_server.readAll());
            stop();
            return false;
        }
        m_address = QStringLiteral("unix:") + socket;
        qputenv("PULSE_SERVER", m_address.toLocal8Bit());
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(pid_t(m_pid), SIGTERM);
            if (!m_server.waitForFinished(3000))
                ::kill(pid_t(m_pid), SIGKILL);
            m_server.waitForFinished(3000);
            m_pid = 0;
            qunsetenv("PULSE_SERVER");
        }
    }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    qint64 m_pid = 0;
    QString m_address;
};

// Records the null sink's monitor on a thread of its own, each block
// stamped on arrival, so sound can be set beside what the screen showed.
class Recorder {
public:
    ~Recorder() { stop(); }

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("parec", "parec", "-d", "qs.monitor", "--raw", "--format=s16le", "--rate=48000",
                   "--channels=2", "--latency-msec=5", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_pid = pid;
        m_fd = fds[0];
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    // Left and right samples so far, as floats.
    void samples(std::vector<float> *left, std::vector<float> *right) const
    {
        std::lock_guard lock(m_mutex);
        const size_t frames = m_bytes.size() / 4;
        const auto *s = reinterpret_cast<const qint16 *>(m_bytes.constData());
        left->resize(frames);
        right->resize(frames);
        for (size_t i = 0; i < frames; ++i) {
            (*left)[i] = s[2 * i] / 32768.0f;
            (*right)[i] = s[2 * i + 1] / 32768.0f;
        }
    }

    // When sample 0 reached the sink, on steadyMs()'s clock: the earliest
    // any block's arrival allows (the others came later than their time).
    double startMs() const
    {
        std::lock_guard lock(m_mutex);
        return m_startMs;
    }

private:
    void run()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const double at = steadyMs();
            std::lock_guard lock(m_mutex);
            m_bytes.append(buffer, n);
            const double start = at - double(m_bytes.size() / 4) * 1000.0 / kRate;
            if (m_bytes.size() == n || start < m_startMs)
                m_startMs = start;
        }
    }

    pid_t m_pid = 0;
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    double m_startMs = 0;
};

} // namespace sound
