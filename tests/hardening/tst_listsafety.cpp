// Play-list files chosen in the open-list dialog that are no list at all: a
// pipe nobody writes to, a link to an endless device, a sparse file of
// gigabytes. Through the real main window, each must come back at once
// (a watchdog ends the test if it does not), read almost nothing, leave the
// list, its name and the advance as they were, and name the file in a box.
#include "fakeplayer.h"
#include "mainrig.h"
#include "player/frmmain.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"

#include <QFile>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

using namespace Module1;

namespace {

// A value from /proc/self/status, in KiB; -1 when not there.
qint64 statusKib(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

// Lowers the peak resident size to the present one, so that VmHWM after a
// call is the peak of that call.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Ends the process when a call has not come back in time: a hang would
// otherwise hold the test run until its time-out, with no word of why.
class Watchdog {
public:
    Watchdog(const char *what, std::chrono::seconds limit)
        : m_thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
                  qFatal("%s did not come back within %lld s", what,
                         static_cast<long long>(limit.count()));
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace

class TestListSafety : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void notAList_data();
    void notAList();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<MainRig> rig;
    FrmMain *w = nullptr;
    FakePlayer *player = nullptr;
};

void TestListSafety::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    rig = std::make_unique<MainRig>();
    w = rig->main.get();
    player = rig->player;
    w->show();
}

void TestListSafety::cleanup()
{
    rig.reset();
    tmp.reset();
}

void TestListSafety::notAList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("sparse 4 GiB") << "sparse";
    QTest::newRow("sparse 4 GiB after one entry") << "sparse after entry";
}

void TestListSafety::notAList()
{
    QFETCH(QString, kind);
    const QString list = tmp->filePath(QStringLiteral("情歌.drb"));
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("/s/a.mpg\r/s/b.mpg\r");
    }
    rig->answers << list;
    w->Command1_Click();
    QCOMPARE(listfiles, QStringList({"/s/a.mpg", "/s/b.mpg"}));
    curindex = 1;
    player->calls.clear();

    const QString bad = tmp->filePath(QStringLiteral("bad.drb"));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), bad));
    } else {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("sparse after entry"))
            f.write("/s/c.mpg\r");
        // A hole: no disk space, but four gigabytes of zeros to a reader.
        QVERIFY(f.resize(qint64(4) << 30));
    }

    const qint64 before = statusKib("VmRSS:");
    const bool peakReset = resetPeak();
    rig->answers << bad;
    {
        const Watchdog watchdog("Opening a list that is none", std::chrono::seconds(20));
        w->Command1_Click();
    }
    // The peak of the call when it could be reset; what is left otherwise.
    const qint64 after = statusKib(peakReset ? "VmHWM:" : "VmRSS:");
    QVERIFY(before > 0 && after > 0);
    QVERIFY2(after - before < 64 * 1024,
             qPrintable(QStringLiteral("resident size grew by %1 KiB").arg(after - before)));

    QCOMPARE(listfiles, QStringList({"/s/a.mpg", "/s/b.mpg"}));
    QVERIFY(haslist);
    QCOMPARE(w->listMain->listCount(), 2);
    QCOMPARE(w->fraList->title(), QStringLiteral("情歌"));
    QCOMPARE(rig->listNames, QStringList{QStringLiteral("情歌")});
    QCOMPARE(curindex, qint16(1));
    QVERIFY(w->Timer1.isActive());
    QVERIFY(player->calls.isEmpty());
    QCOMPARE(rig->messages.size(), 1);
    QCOMPARE(rig->messages[0].title, QStringLiteral("提示"));
    QVERIFY2(rig->messages[0].prompt.contains(bad), qPrintable(rig->messages[0].prompt));
}

QTEST_MAIN(TestListSafety)
#include "tst_listsafety.moc"
