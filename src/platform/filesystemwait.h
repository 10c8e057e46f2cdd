#pragma once

#include "filesystem.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// Storage can stop answering: a network share that dropped, a disc that
// never spins up. A read of it then waits in the kernel for minutes, and no
// thread can be made to stop waiting. So the window thread never reads the
// file system itself: each read runs on a worker thread and is waited for a
// bounded time; a read that does not answer in time counts as failed, and
// its worker is left behind until the storage answers.
namespace fs {

// How long a folder may take to be listed before it counts as unreadable.
// Tests shorten it.
inline int folderLimitMs = 2000;
// How long the drive list waits for the drives to answer before it shows
// those that have not as not ready.
inline int drivesLimitMs = 1500;
// How long a play-list file may take to be read or saved before the user is
// told it failed.
inline int fileLimitMs = 2000;

// Asked by work right before a last step that cannot be called back (a file
// replaced): true when the caller still waits for it, false once it has
// given up, in which case the step must not be taken.
using Claim = std::function<bool()>;

// Runs work on a worker thread and waits for it as listWithin() waits for a
// folder: at most limitMs, timers and repaints running meanwhile. True when
// it ended in time, or had claimed its last step in time (then its end is
// waited for). False when it had not; also at once while an earlier run
// under the same key is still stuck. What work writes is the caller's only
// when this returns true.
bool runWithin(const QString &key, int limitMs, std::function<void(const Claim &)> work);

// FileSystem::current().list(folder), given up after folderLimitMs. On the
// window thread, a read that does not answer at once is waited for in a
// local event loop that runs timers and repaints but leaves user input for
// later, so handlers other than user input may run meanwhile. A folder
// whose earlier read is still stuck counts as unreadable at once: storage
// that hangs holds one thread per folder, not one per attempt.
std::optional<Listing> listWithin(const QString &folder, int limitMs = folderLimitMs);

// FileSystem::current().replaceFile() within fileLimitMs. ETIMEDOUT when it
// did not end in time: the write then never takes the old file's place, and
// its new file is removed once the storage answers again.
int replaceWithin(const QString &path, const QByteArray &bytes);

// Waits until no read of that file system is under way or waiting for a
// worker: for a file system about to go (a test's fake), once nothing of it
// can hang any more.
void awaitReaders(FileSystem *fileSystem);

// Reads given up on that still wait on their storage.
int stuckReads();

// While one lives, waits on this thread let no events run: for code that
// must not have other handlers run in its middle (a window being built).
class QuietWaits {
public:
    QuietWaits();
    ~QuietWaits();
    QuietWaits(const QuietWaits &) = delete;
    QuietWaits &operator=(const QuietWaits &) = delete;

private:
    bool m_was;
};

// Checks drives on worker threads, all at once, and tells on the thread it
// lives in: answered() for each drive as it answers, then finished() once
// every drive has answered or drivesLimitMs has passed, with the roots of
// those that did not answer in time.
class DriveCheck : public QObject {
    Q_OBJECT
public:
    explicit DriveCheck(QObject *parent = nullptr);
    ~DriveCheck() override;

    // Starts afresh; the answers of an earlier check no longer come.
    void start(const QList<Drive> &drives);
    bool running() const { return !m_pending.isEmpty(); }

signals:
    // isDrive false: the root is no folder and no drive.
    void answered(const QString &root, bool isDrive, const fs::Drive &drive);
    void finished(const QStringList &unanswered);

private:
    struct Shared;
    struct Pending;
    void deliver(int id, const QString &root, const std::optional<Drive> &drive);
    void giveUp();

    std::shared_ptr<Shared> m_shared;
    QList<std::shared_ptr<Pending>> m_pending;
    QStringList m_unanswered; // this round's drives whose last check is still stuck
    QTimer m_deadline;
    int m_round = 0;
};

} // namespace fs
