#pragma once

// What the folder readers share: a read handed to a worker and waited for
// with a time limit (filesystemwait.cpp). For this layer's own files only.
#include "filesystem.h"

#include <QString>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;

namespace fs::wait {

// One read handed to a worker.
struct Job {
    std::function<void(Job &)> work;
    QString key; // the path it reads now; a batch moves it on, under m
    FileSystem *reads = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<int> published{0};     // results handed over so far, see publish()
    std::atomic<bool> doneSeen{false}; // done, readable without the lock
    bool abandoned = false;
    bool committing = false;    // past the point where it can be called back
    bool perMount = false;      // a folder read: once stuck, its whole mount counts as stuck
    QString mount;              // with perMount, once abandoned
    QEventLoop *loop = nullptr; // the waiter's, while it waits in one
};

// Hands work to a worker. Nothing when the path's earlier read is still
// stuck, or no thread can be had. perMount: a folder read, also refused while
// another folder read of the same storage is stuck.
std::shared_ptr<Job> submit(FileSystem *reads, const QString &key, std::function<void(Job &)> work,
                            bool perMount = false);
// Whether a folder read of key would be refused now, as submit() does.
bool refused(FileSystem *reads, const QString &key);
// True when the job was done within ms, or had handed over more than
// results results (see publish()); else it is abandoned.
bool waitFor(const std::shared_ptr<Job> &job, int ms, int results = INT_MAX);
// For work that hands over several results: one more is there. The caller
// holds job.m.
void publish(Job &job);

} // namespace fs::wait
