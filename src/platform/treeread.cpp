#include "treeread.h"

#include "nativename.h"
#include "waitjob.h"

#include <atomic>
#include <chrono>
#include <set>

namespace fs {

// The folders the walk has been through, by identity. Written by one batch
// at a time, under its job's lock and only while it is not abandoned.
struct TreeRead::Seen {
    std::set<FolderId> ids;
};

struct TreeRead::Batch {
    struct Result {
        Folder folder;
        std::optional<ByteListing> listing;
        bool seen = false;              // reached again: left out
        std::vector<Folder> subfolders; // the next at the back
    };
    // What the worker hands over, under the job's lock; it may outlive the
    // walk.
    struct Output {
        std::vector<Result> results;
        std::atomic<bool> ended{false}; // no more results come
        std::atomic<bool> stop{false};  // the walk wants no more read ahead
    };
    std::shared_ptr<wait::Job> job;
    std::shared_ptr<Output> out;
};

namespace {

// A batch ends after this long, this many files or this many folders, so that
// the walk gets to let events run soon enough.
constexpr auto batchTime = std::chrono::milliseconds(2);
constexpr qsizetype batchFiles = 2048;
constexpr int batchFolders = 64;

void readBatch(wait::Job &job, FileSystem *fileSystem, std::vector<TreeRead::Folder> stack,
               TreeRead::Batch::Output &out, TreeRead::Seen &seen, bool filesEndBatch,
               int maxFolders)
{
    using Result = TreeRead::Batch::Result;
    const auto start = std::chrono::steady_clock::now();
    qsizetype files = 0;
    for (int count = 0; !stack.empty() && count < maxFolders && !out.stop; ++count) {
        Result r;
        r.folder = std::move(stack.back());
        stack.pop_back();
        // As listWithin() would refuse it: its earlier read, or its
        // storage's, is still stuck.
        const bool refused = count > 0 && wait::refused(fileSystem, r.folder.path);
        {
            const std::lock_guard lock(job.m);
            if (job.abandoned)
                return;
            job.key = r.folder.path;
        }
        if (!refused)
            r.listing = fileSystem->listBytes(r.folder.path);
        if (r.listing) {
            for (qsizetype i = r.listing->folders.size() - 1; i >= 0; --i) {
                const QString name = nativename::fromBytes(r.listing->name(r.listing->folders[i]));
                r.subfolders.push_back({join(r.folder.path, name), name});
            }
            files += r.listing->files.size();
        }
        const std::lock_guard lock(job.m);
        if (job.abandoned)
            return;
        r.seen = r.listing && !seen.ids.insert(r.listing->id).second;
        if (!r.seen)
            stack.insert(stack.end(), r.subfolders.begin(), r.subfolders.end());
        const bool last = (filesEndBatch && r.listing && !r.listing->files.isEmpty()) ||
                          files >= batchFiles || stack.empty() || count + 1 == maxFolders ||
                          std::chrono::steady_clock::now() - start >= batchTime;
        out.results.push_back(std::move(r));
        wait::publish(job);
        // Told with the result, so the walk knows at once that nothing is
        // read ahead of it; after it, so that it is never seen without it.
        out.ended = last;
        if (last)
            return;
    }
    const std::lock_guard lock(job.m);
    out.ended = true;
}

} // namespace

TreeRead::TreeRead(const Folder &root, bool filesEndBatch, int limitMs)
    : m_stack{root}, m_seen(std::make_shared<Seen>()), m_filesEndBatch(filesEndBatch),
      m_limitMs(limitMs)
{}

TreeRead::~TreeRead()
{
    stopAhead();
}

bool TreeRead::holding() const
{
    return m_batch && !(m_batch->out->ended && m_taken == m_batch->job->published.load());
}

void TreeRead::stopAhead()
{
    if (m_batch)
        m_batch->out->stop = true;
}

TreeRead::Entry TreeRead::unreadable()
{
    Entry entry{std::move(m_stack.back()), std::nullopt};
    m_stack.pop_back();
    return entry;
}

bool TreeRead::next(Entry &entry)
{
    for (;;) {
        if (m_batch) {
            wait::Job &job = *m_batch->job;
            if (!wait::waitFor(m_batch->job, m_limitMs, m_taken)) {
                // Not in time: that folder counts as unreadable, and the
                // worker stops once it answers.
                m_batch.reset();
                entry = unreadable();
                return true;
            }
            std::unique_lock lock(job.m);
            if (m_taken == int(m_batch->out->results.size())) {
                // The batch has ended and all of it was given out.
                lock.unlock();
                m_batch.reset();
                continue;
            }
            Batch::Result r = std::move(m_batch->out->results[size_t(m_taken++)]);
            lock.unlock();
            // The worker walked a copy of the stack the same way.
            m_stack.pop_back();
            if (r.seen)
                continue;
            m_stack.insert(m_stack.end(), r.subfolders.begin(), r.subfolders.end());
            entry.folder = std::move(r.folder);
            entry.listing = std::move(r.listing);
            return true;
        }
        if (m_stack.empty())
            return false;
        FileSystem *fileSystem = &FileSystem::current();
        auto out = std::make_shared<Batch::Output>();
        auto job = wait::submit(
            fileSystem, m_stack.back().path,
            [fileSystem, stack = m_stack, out, seen = m_seen, filesEndBatch = m_filesEndBatch,
             folders = m_started ? batchFolders : 1](wait::Job &job) {
                readBatch(job, fileSystem, stack, *out, *seen, filesEndBatch, folders);
            },
            true);
        if (!job) {
            entry = unreadable();
            return true;
        }
        m_batch = std::make_shared<Batch>(Batch{std::move(job), std::move(out)});
        m_started = true;
        m_taken = 0;
    }
}

} // namespace fs
