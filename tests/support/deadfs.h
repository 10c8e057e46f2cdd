#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A FUSE file system for tests whose storage stops answering, as a network
// share that drops or a pulled USB stick can: reads past a file's good bytes
// (and, if asked, directory listings) are never answered until abort().
// Served from a thread of the test process through /dev/fuse directly.
//
// Mounts must stay private to the test: call enterPrivateMounts() first thing
// in main(), before any thread starts (see DEADFS_TEST_MAIN).
class DeadFs {
public:
    struct File {
        QString name; // in the root folder
        QByteArray content;
        qint64 goodBytes = -1;    // bytes answered before reads hang; -1: all
        bool lookupHangs = false; // even looking the name up is never answered
    };

    // A mount namespace of this process's own with / private, so nothing else
    // on the machine sees the mounts. Returns false (and why) where that or
    // FUSE is not available.
    static bool enterPrivateMounts(QString *why = nullptr);
    // Empty when enterPrivateMounts() succeeded, else the reason.
    static QString unavailable();

    DeadFs() = default;
    DeadFs(const DeadFs &) = delete;
    DeadFs &operator=(const DeadFs &) = delete;
    ~DeadFs() { abort(); }

    // Mounts the files on dir (an existing empty folder). listingHangs: the
    // root folder's listing is never answered either.
    bool mount(const QString &dir, const QList<File> &files, bool listingHangs = false,
               QString *error = nullptr);
    // From now on new files can be made, renamed and removed, but writes to
    // them are not answered until answerWrites(): a share that hangs on write.
    void hangWrites() { m_writesHang = true; }
    // Answers the writes held so far, and every later one at once.
    void answerWrites();
    // Answers the reads held so far, and every later one: the share comes
    // back (a slow share that delivers at last).
    void answerReads();
    QString filePath(const QString &name) const { return m_dir + u'/' + name; }
    // From now on no request is answered, not even the size of the volume or
    // the status of its root: a network share that has dropped.
    void stopAnswering() { m_silent = true; }
    // Requests waiting now (reads that hang), for tests that must know a
    // reader is really stuck.
    int hangingRequests() const { return m_hanging.load(); }
    // Ends the file system: every waiting and later request fails at once, so
    // no reader stays stuck, and the mount goes.
    void abort();

private:
    void serve();
    void handle(const char *request, size_t size);
    void reply(uint64_t unique, int error, const void *data = nullptr, size_t size = 0);

    struct Held {
        uint64_t unique, node, offset;
        QByteArray data; // a write's bytes; for a read, its size in bytes
    };
    void replyRead(uint64_t unique, uint64_t node, uint64_t offset, uint32_t size);
    void write(uint64_t node, uint64_t offset, const QByteArray &data);

    QString m_dir;
    QList<File> m_files; // a removed file keeps its place, with an empty name
    std::mutex m_lock;   // m_files and m_held, between serve() and answerWrites()
    QList<Held> m_held, m_heldReads;
    std::atomic_bool m_writesHang{false};
    bool m_listingHangs = false;
    int m_fd = -1;
    int m_stop = -1; // eventfd that ends serve()
    std::thread m_thread;
    std::atomic_int m_hanging{0};
    std::atomic_bool m_silent{false};
};

// QTEST_MAIN for tests that mount a DeadFs: the private mount namespace is
// entered before QApplication starts any thread.
#define DEADFS_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        DeadFs::enterPrivateMounts();                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
