#include "filesystemwait.h"
#include "waitjob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace fs {

namespace wait {

// Most reads answer within microseconds: this long the window thread just
// waits, as an event loop for each folder a search reads would repaint the
// window for each.
constexpr int quickMs = 20;
// Idle workers kept for the next reads.
constexpr size_t idleKept = 4;
// A walk asks for the next folder within microseconds of the last, and
// waking a sleeping thread costs more than a read: the two sides look for
// each other this long before they sleep.
constexpr auto spinFor = std::chrono::microseconds(200);

struct Worker {
    std::mutex m;
    std::condition_variable cv;
    std::shared_ptr<Job> job;
    std::atomic<bool> hasJob{false};
};

// Yields until ready() or spinFor has passed.
template <typename Ready> bool spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + spinFor;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Pool {
    std::mutex m;
    std::vector<std::shared_ptr<Worker>> idle;
    QHash<QString, int> stuck;        // paths of abandoned reads still waiting
    QHash<QString, int> stuckMounts;  // mounts of abandoned folder reads still waiting
    QHash<FileSystem *, int> readers; // jobs not yet done, by file system
    std::condition_variable readersDone;
};

// Never destroyed: a worker left behind may finish after main() has returned.
Pool &pool()
{
    static Pool *p = new Pool;
    return *p;
}

thread_local bool quiet = false;

// The caller holds job.m.
void abandonLocked(Job &job)
{
    if (job.done || job.abandoned)
        return;
    job.abandoned = true;
    const QString mount = job.perMount ? job.reads->storageOf(job.key) : QString();
    const std::lock_guard lock(pool().m);
    ++pool().stuck[job.key];
    if (job.perMount) {
        job.mount = mount;
        ++pool().stuckMounts[mount];
    }
}

void abandon(Job &job)
{
    const std::lock_guard lock(job.m);
    abandonLocked(job);
}

void finish(Job &job)
{
    bool abandoned;
    {
        const std::lock_guard lock(job.m);
        job.done = true;
        job.doneSeen = true;
        abandoned = job.abandoned;
        if (job.loop)
            QMetaObject::invokeMethod(job.loop, "quit", Qt::QueuedConnection);
        job.cv.notify_all();
    }
    const std::lock_guard lock(pool().m);
    if (abandoned && --pool().stuck[job.key] <= 0)
        pool().stuck.remove(job.key);
    if (abandoned && job.perMount && --pool().stuckMounts[job.mount] <= 0)
        pool().stuckMounts.remove(job.mount);
    if (--pool().readers[job.reads] <= 0) {
        pool().readers.remove(job.reads);
        pool().readersDone.notify_all();
    }
}

void serve(std::shared_ptr<Worker> self)
{
    for (;;) {
        std::shared_ptr<Job> job;
        spinUntil([&] { return self->hasJob.load(); });
        {
            std::unique_lock lock(self->m);
            self->cv.wait(lock, [&] { return self->job != nullptr; });
            job = std::move(self->job);
            self->hasJob = false;
        }
        job->work(*job);
        job->work = nullptr; // what it holds goes with the read
        finish(*job);
        job.reset();
        const std::lock_guard lock(pool().m);
        if (pool().idle.size() >= idleKept)
            return;
        pool().idle.push_back(self);
    }
}

// The storage of key when some storage is stuck; the mount table is only
// read then.
QString stuckMountOf(FileSystem *reads, const QString &key)
{
    bool anyStuckMount;
    {
        const std::lock_guard lock(pool().m);
        anyStuckMount = !pool().stuckMounts.isEmpty();
    }
    return anyStuckMount ? reads->storageOf(key) : QString();
}

bool refused(FileSystem *reads, const QString &key)
{
    const QString mount = stuckMountOf(reads, key);
    const std::lock_guard lock(pool().m);
    return pool().stuck.contains(key) || (!mount.isEmpty() && pool().stuckMounts.contains(mount));
}

// Nothing when the path's earlier read is still stuck, or no thread can be
// had. perMount: a folder read, also refused while another folder read of
// the same mount is stuck: a share that dies costs one thread, not one per
// folder.
std::shared_ptr<Job> submit(FileSystem *reads, const QString &key, std::function<void(Job &)> work,
                            bool perMount)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->key = key;
    job->reads = reads;
    job->perMount = perMount;
    const QString mount = perMount ? stuckMountOf(reads, key) : QString();
    const std::lock_guard lock(pool().m);
    if (pool().stuck.contains(key) || (!mount.isEmpty() && pool().stuckMounts.contains(mount)))
        return nullptr;
    ++pool().readers[reads];
    if (!pool().idle.empty()) {
        const std::shared_ptr<Worker> worker = std::move(pool().idle.back());
        pool().idle.pop_back();
        const std::lock_guard workerLock(worker->m);
        worker->job = job;
        worker->hasJob = true;
        worker->cv.notify_one();
        return job;
    }
    auto worker = std::make_shared<Worker>();
    worker->job = job;
    worker->hasJob = true;
    try {
        std::thread(serve, worker).detach();
    } catch (const std::system_error &) {
        if (--pool().readers[reads] <= 0)
            pool().readers.remove(reads);
        return nullptr;
    }
    return job;
}

// Waits until the job has news (done, a result) or `until` ms on the clock
// have passed.
void waitUntil(const std::shared_ptr<Job> &job, std::unique_lock<std::mutex> &lock,
               const QElapsedTimer &clock, qint64 until)
{
    const auto left = [&] { return std::max<qint64>(0, until - clock.elapsed()); };
    const QCoreApplication *app = QCoreApplication::instance();
    if (!quiet && app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        job->loop = &loop;
        lock.unlock();
        deadline.start(int(left()));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        job->loop = nullptr;
    } else {
        job->cv.wait_for(lock, std::chrono::milliseconds(left()));
    }
}

bool waitFor(const std::shared_ptr<Job> &job, int ms, int results)
{
    QElapsedTimer clock;
    clock.start();
    const auto ready = [&] { return job->doneSeen.load() || job->published.load() > results; };
    spinUntil(ready);
    std::unique_lock lock(job->m);
    if (job->cv.wait_for(lock, std::chrono::milliseconds(std::min(ms, quickMs)), ready))
        return true;
    // Woken by an earlier result or a timer: waits on for what is left.
    while (!ready() && clock.elapsed() < ms)
        waitUntil(job, lock, clock, ms);
    // A job whose last step had begun is heard out, for one more limit: the
    // caller must not report a failure that then lands as a success.
    while (!ready() && job->committing && clock.elapsed() < 2 * qint64(ms))
        waitUntil(job, lock, clock, 2 * qint64(ms));
    if (ready())
        return true;
    abandonLocked(*job);
    return false;
}

void publish(Job &job)
{
    ++job.published;
    if (job.loop)
        QMetaObject::invokeMethod(job.loop, "quit", Qt::QueuedConnection);
    job.cv.notify_all();
}

// Whether the waiter still waits; once it says so, the job is no longer
// given up on, as what it does next cannot be called back.
bool claim(Job &job)
{
    const std::lock_guard lock(job.m);
    if (job.abandoned)
        return false;
    job.committing = true;
    return true;
}

} // namespace wait

bool runWithin(const QString &key, int limitMs, std::function<void(const Claim &)> work)
{
    FileSystem *fileSystem = &FileSystem::current();
    const auto job = wait::submit(fileSystem, key, [work = std::move(work)](wait::Job &job) {
        work([&job] { return wait::claim(job); });
    });
    return job && wait::waitFor(job, limitMs);
}

int replaceWithin(const QString &path, const QByteArray &bytes)
{
    FileSystem *fileSystem = &FileSystem::current();
    auto result = std::make_shared<int>(ETIMEDOUT);
    const bool ended =
        runWithin(path, fileLimitMs, [fileSystem, path, bytes, result](const Claim &claim) {
            *result = fileSystem->replaceFile(path, bytes, claim);
        });
    return ended ? *result : ETIMEDOUT;
}

std::optional<Listing> listWithin(const QString &folder, int limitMs)
{
    // The file system in use now, not when the worker gets to it.
    FileSystem *fileSystem = &FileSystem::current();
    auto result = std::make_shared<std::optional<Listing>>();
    const auto job = wait::submit(
        fileSystem, folder,
        [fileSystem, folder, result](wait::Job &) { *result = fileSystem->list(folder); }, true);
    if (!job || !wait::waitFor(job, limitMs))
        return std::nullopt;
    return std::move(*result);
}

void awaitReaders(FileSystem *fileSystem)
{
    std::unique_lock lock(wait::pool().m);
    wait::pool().readersDone.wait(lock, [&] { return !wait::pool().readers.contains(fileSystem); });
}

int stuckReads()
{
    const std::lock_guard lock(wait::pool().m);
    int count = 0;
    for (const int n : std::as_const(wait::pool().stuck))
        count += n;
    return count;
}

QuietWaits::QuietWaits() : m_was(wait::quiet)
{
    wait::quiet = true;
}

QuietWaits::~QuietWaits()
{
    wait::quiet = m_was;
}

// Drive checks ----------------------------------------------------------------

// What workers reach of a DriveCheck: its address while it lives.
struct DriveCheck::Shared {
    std::mutex m;
    DriveCheck *owner = nullptr;
};

struct DriveCheck::Pending {
    QString root;
    int id = 0;
    std::shared_ptr<wait::Job> job;
};

DriveCheck::DriveCheck(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &DriveCheck::giveUp);
}

DriveCheck::~DriveCheck()
{
    // Checks under way finish unheard. They are not counted as stuck: the
    // drive may only be slow, and its folders are read as any others.
    const std::lock_guard lock(m_shared->m);
    m_shared->owner = nullptr;
}

void DriveCheck::start(const QList<Drive> &drives)
{
    ++m_round;
    m_deadline.start(drivesLimitMs);
    QStringList stuck;
    FileSystem *fileSystem = &FileSystem::current();
    for (const Drive &drive : drives) {
        // A check of this drive still under way answers for this round too.
        const bool running = std::any_of(m_pending.begin(), m_pending.end(),
                                         [&](const auto &p) { return p->root == drive.root; });
        if (running)
            continue;
        static int nextId = 0;
        auto pending = std::make_shared<Pending>();
        pending->root = drive.root;
        pending->id = ++nextId;
        pending->job =
            wait::submit(fileSystem, drive.root,
                         [fileSystem, drive, shared = m_shared, id = pending->id](wait::Job &) {
                             const std::optional<Drive> checked = fileSystem->check(drive);
                             const std::lock_guard lock(shared->m);
                             if (DriveCheck *owner = shared->owner) {
                                 QMetaObject::invokeMethod(
                                     owner,
                                     [owner, id, root = drive.root, checked] {
                                         owner->deliver(id, root, checked);
                                     },
                                     Qt::QueuedConnection);
                             }
                         });
        if (pending->job)
            m_pending.append(pending);
        else
            stuck << drive.root; // its last check has not answered yet
    }
    if (m_pending.isEmpty()) {
        m_deadline.stop();
        // Told from the event loop, as answers are.
        QMetaObject::invokeMethod(
            this,
            [this, stuck, round = m_round] {
                if (round == m_round && m_pending.isEmpty())
                    emit finished(stuck);
            },
            Qt::QueuedConnection);
        return;
    }
    m_unanswered = stuck;
}

void DriveCheck::deliver(int id, const QString &root, const std::optional<Drive> &drive)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [id](const auto &p) { return p->id == id; });
    if (it == m_pending.end())
        return;
    m_pending.erase(it);
    emit answered(root, drive.has_value(), drive.value_or(Drive{root, QString(), false}));
    if (m_pending.isEmpty()) {
        m_deadline.stop();
        emit finished(std::exchange(m_unanswered, {}));
    }
}

void DriveCheck::giveUp()
{
    QStringList unanswered = std::exchange(m_unanswered, {});
    for (const auto &pending : std::as_const(m_pending)) {
        wait::abandon(*pending->job);
        unanswered << pending->root;
    }
    m_pending.clear();
    emit finished(unanswered);
}

} // namespace fs
