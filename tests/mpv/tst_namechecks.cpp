// Name checks on storage that may never answer: one waiting check per name,
// a bound for all of them, and a stuck name answered at once.
#include "mpv/namechecks.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A check that waits until released, as a read of a dead share does.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic_int calls{0};

    namechecks::Check check()
    {
        return [this](const QString &name) {
            ++calls;
            std::unique_lock lock(m);
            cv.wait(lock, [this] { return open; });
            return QStringLiteral("/played/") + name;
        };
    }
    void release()
    {
        const std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

} // namespace

class TestNameChecks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneCheckPerName();
    void stuckNameAnsweredAtOnce();
    void boundedInAll();
    void goneContextHearsNothing();

private:
    std::unique_ptr<Gate> gate;
    QStringList answers;
    void ask(const QString &name, QObject *context = nullptr)
    {
        namechecks::ask(name, gate->check(), context ? context : this,
                        [this](const QString &path) { answers << path; });
    }
};

void TestNameChecks::init()
{
    gate = std::make_unique<Gate>();
    answers.clear();
}

void TestNameChecks::cleanup()
{
    gate->release();
    QTRY_COMPARE(namechecks::waiting(), 0);
    namechecks::stuckMs = 5000;
    namechecks::maxWaiting = 8;
    QTest::qWait(20); // answers posted by now are delivered before the next test
}

void TestNameChecks::oneCheckPerName()
{
    ask(QStringLiteral("a"));
    ask(QStringLiteral("a"));
    QTRY_COMPARE(gate->calls.load(), 1);
    QCOMPARE(namechecks::waiting(), 1);
    QVERIFY(answers.isEmpty()); // never from inside ask()
    gate->release();
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers, QStringList(2, QStringLiteral("/played/a")));
    QCOMPARE(gate->calls.load(), 1);
}

// A list that loops over a dead entry: the second lap hears at once that it
// cannot be played, and no second check waits on it.
void TestNameChecks::stuckNameAnsweredAtOnce()
{
    namechecks::stuckMs = 200;
    ask(QStringLiteral("dead"));
    QTest::qWait(300);
    QVERIFY(answers.isEmpty());
    ask(QStringLiteral("dead"));
    QTRY_COMPARE(answers, QStringList{QString()});
    QCOMPARE(gate->calls.load(), 1);
    QCOMPARE(namechecks::waiting(), 1);
}

void TestNameChecks::boundedInAll()
{
    namechecks::maxWaiting = 3;
    for (const char *name : {"a", "b", "c", "d"})
        ask(QLatin1String(name));
    QTRY_COMPARE(answers, QStringList{QString()}); // "d" had no room
    QCOMPARE(namechecks::waiting(), 3);
    QTRY_COMPARE(gate->calls.load(), 3);
    gate->release();
    QTRY_COMPARE(answers.size(), 4);
    QCOMPARE(namechecks::waiting(), 0);
}

void TestNameChecks::goneContextHearsNothing()
{
    auto *context = new QObject;
    ask(QStringLiteral("a"), context);
    delete context;
    gate->release();
    QTRY_COMPARE(namechecks::waiting(), 0);
    QTest::qWait(50);
    QVERIFY(answers.isEmpty());
}

QTEST_GUILESS_MAIN(TestNameChecks)
#include "tst_namechecks.moc"
