#pragma once

#include "platform/filesystem.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// The real file system with what a test arranges on top, for the browsing
// lists and the song search alike: folders that cannot be read (tests run as
// root, where permissions stop nothing), drives that are not ready, folders
// whose listing hangs until released, extra drives and folders that exist
// only here, slow reads, and a record of every folder listed. It is the file
// system in use while it lives. Reads come from worker threads: everything
// here is guarded.
class FakeFs : public fs::FileSystem {
public:
    FakeFs();
    ~FakeFs() override; // releases hanging reads and waits until they are out

    // A drive listed after the real ones; not ready: it and everything below
    // it cannot be read.
    void addDrive(const QString &root, const QString &label = {}, bool ready = true);
    void removeDrives();
    void makeUnreadable(const QString &folder);
    // Read once, then gone: as if removed right after the first look.
    void goneAfterFirstRead(const QString &folder);
    void addFolder(const QString &folder, const fs::Listing &listing);
    // Listings of the folder, and checks of a drive with that root, hang
    // until release(). The folder counts as storage of its own, as only
    // storage hangs.
    void hang(const QString &path);
    void release();
    int hanging() const;
    void setReadDelay(int ms);

    QStringList reads() const; // every folder listed, in order
    void clearReads();

    QList<fs::Drive> mounts() override;
    QString storageOf(const QString &path) override;
    std::optional<fs::Drive> check(const fs::Drive &drive) override;
    std::optional<fs::Listing> list(const QString &folder) override;

private:
    bool underNotReady(const QString &path) const;
    void waitWhileHung(std::unique_lock<std::mutex> &lock, const QString &path);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<fs::Drive> m_drives;
    QSet<QString> m_unreadable, m_gone, m_hung;
    QHash<QString, fs::Listing> m_folders;
    QStringList m_reads;
    int m_delayMs = 0;
    int m_hanging = 0;
    int m_inside = 0; // calls under way
    bool m_released = false;
};
