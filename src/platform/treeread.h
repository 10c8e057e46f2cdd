#pragma once

#include "filesystemwait.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace fs {

// The folder reads of one depth-first walk (each folder's files before its
// subfolders, subfolders in the order the file system gives them, a folder
// reached again by another link left out), read ahead on a worker a batch
// at a time: one hand-off to a worker costs more than reading a folder.
//
// Each folder is read once, after the walk has asked for the folder before
// it, and waited for at most limitMs as listWithin() waits, timers and
// repaints running meanwhile. A folder that does not answer in time, or
// whose storage has a read stuck, counts as unreadable, and the walk goes
// on; what the worker read ahead is then dropped, never given out.
//
// Folders read ahead were read before whatever runs after they were: a walk
// that lets events run must not while holding() is true, so that nothing it
// is given was read before events it let run. The first folder is read on
// its own, as a walk lets events run as it starts.
class TreeRead {
public:
    struct Folder {
        QString path, name;
    };
    struct Entry {
        Folder folder;
        std::optional<ByteListing> listing; // nothing: it could not be read
    };

    // filesEndBatch: a batch ends with the first folder that has files, for
    // a walk that lets events run after every file.
    TreeRead(const Folder &root, bool filesEndBatch, int limitMs = folderLimitMs);
    ~TreeRead();
    TreeRead(const TreeRead &) = delete;
    TreeRead &operator=(const TreeRead &) = delete;

    // The next folder of the walk; false once there is none.
    bool next(Entry &entry);
    // Whether folders were, or are being, read ahead of the last one given
    // out.
    bool holding() const;
    // Asks the worker to end its batch after the folder it reads now.
    void stopAhead();

    // For the worker.
    struct Batch;
    struct Seen;

private:
    Entry unreadable();          // the next folder, as one that cannot be read
    std::vector<Folder> m_stack; // still to walk; the next at the back
    std::shared_ptr<Seen> m_seen;
    std::shared_ptr<Batch> m_batch;
    int m_taken = 0;        // results of m_batch given out
    bool m_started = false; // the first folder is read on its own
    bool m_filesEndBatch;
    int m_limitMs;
};

} // namespace fs
