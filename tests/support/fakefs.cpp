/*
 * Answers drive and folder queries from the test's arrangements and passes what they don't cover
 * to the real file system. One mutex guards the arrangements and the counters, and m_changed wakes
 * both the calls held by hang() and the destructor. check() and list() count themselves in
 * m_inside from entry to return, so the object is not torn down under a worker thread.
 */
#include "fakefs.h"

#include "platform/filesystemwait.h"

#include <QDir>

#include <thread>

FakeFs::FakeFs()
{
    fs::FileSystem::setCurrent(this);
}

FakeFs::~FakeFs()
{
    fs::FileSystem::setCurrent(nullptr);
    {
        // Locked in a block of its own, since the reads waited for below need the mutex to get
        // out.
        const std::lock_guard lock(m_mutex);
        // Stays set, unlike after release(): a read that begins this late does not hang either.
        m_released = true;
        m_hung.clear();
        m_changed.notify_all();
    }
    // Reads that were given up on, or not begun yet, still come here.
    fs::awaitReaders(this);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_inside == 0; });
}

void FakeFs::addDrive(const QString &root, const QString &label, bool ready)
{
    const std::lock_guard lock(m_mutex);
    m_drives.append({root, label, ready});
}

void FakeFs::removeDrives()
{
    const std::lock_guard lock(m_mutex);
    m_drives.clear();
}

void FakeFs::makeUnreadable(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    m_unreadable << folder;
}

void FakeFs::goneAfterFirstRead(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    m_gone << folder;
}

void FakeFs::addFolder(const QString &folder, const fs::Listing &listing)
{
    const std::lock_guard lock(m_mutex);
    m_folders.insert(folder, listing);
}

void FakeFs::hang(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_hung << path;
}

void FakeFs::release()
{
    const std::lock_guard lock(m_mutex);
    m_hung.clear();
    m_changed.notify_all();
}

int FakeFs::hanging() const
{
    const std::lock_guard lock(m_mutex);
    return m_hanging;
}

void FakeFs::setReadDelay(int ms)
{
    const std::lock_guard lock(m_mutex);
    m_delayMs = ms;
}

QStringList FakeFs::reads() const
{
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

void FakeFs::clearReads()
{
    const std::lock_guard lock(m_mutex);
    m_reads.clear();
}

// Takes no lock itself: list() calls it with m_mutex held.
bool FakeFs::underNotReady(const QString &path) const
{
    for (const fs::Drive &drive : m_drives) {
        if (!drive.ready && fs::driveOf(path, {drive}) == drive.root)
            return true;
    }
    return false;
}

// Called with lock held; the wait gives it up, so release() can get in. Only the exact path hangs:
// with "/a" hung, listing "/a/b" goes on.
void FakeFs::waitWhileHung(std::unique_lock<std::mutex> &lock, const QString &path)
{
    if (!m_hung.contains(path) || m_released)
        return;
    ++m_hanging;
    m_changed.wait(lock, [&] { return !m_hung.contains(path) || m_released; });
    --m_hanging;
}

QString FakeFs::storageOf(const QString &path)
{
    {
        const std::lock_guard lock(m_mutex);
        for (const QString &hung : std::as_const(m_hung)) {
            // The slash keeps neighbours apart: with "/a" hung, "/a/b" gives "/a", while "/ab"
            // goes to the real file system.
            if (path == hung || path.startsWith(hung + u'/'))
                return hung;
        }
    }
    return fs::FileSystem::storageOf(path);
}

QList<fs::Drive> FakeFs::mounts()
{
    const QList<fs::Drive> real = fs::FileSystem::mounts();
    const std::lock_guard lock(m_mutex);
    return real + m_drives;
}

std::optional<fs::Drive> FakeFs::check(const fs::Drive &drive)
{
    std::unique_lock lock(m_mutex);
    ++m_inside;
    waitWhileHung(lock, drive.root);
    std::optional<fs::Drive> result;
    bool mine = false;
    for (const fs::Drive &d : std::as_const(m_drives)) {
        if (d.root == drive.root) {
            result = d;
            mine = true;
        }
    }
    lock.unlock();
    if (!mine)
        result = fs::FileSystem::check(drive);
    lock.lock();
    --m_inside;
    m_changed.notify_all();
    return result;
}

std::optional<fs::Listing> FakeFs::list(const QString &folder)
{
    std::unique_lock lock(m_mutex);
    ++m_inside;
    // Looked up before this read is recorded, or the first read of a goneAfterFirstRead() folder
    // would fail too; clearReads() gives it a first read again.
    const bool readBefore = m_reads.contains(folder);
    m_reads << folder;
    waitWhileHung(lock, folder);
    const int delay = m_delayMs;
    std::optional<fs::Listing> result;
    bool decided = true;
    if (m_unreadable.contains(folder) || (readBefore && m_gone.contains(folder)) ||
        underNotReady(folder))
        result = std::nullopt;
    else if (m_folders.contains(folder))
        result = m_folders.value(folder);
    else
        decided = false;
    // Unlocked so that slow reads can overlap and don't hold up other calls.
    lock.unlock();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!decided)
        result = fs::FileSystem::list(folder);
    lock.lock();
    --m_inside;
    // Notified under the mutex, so the destructor cannot end m_changed while it is in use here.
    m_changed.notify_all();
    return result;
}
