/*
 * Implements a small in-memory FUSE file system that can leave chosen requests unanswered.
 * enterPrivateMounts() must succeed before mount(), which opens /dev/fuse, mounts it and starts a
 * thread running serve(). That thread reads one request at a time and passes it to handle(), which
 * answers through reply() or counts it in m_hanging and returns. Held reads and writes are kept
 * with their request ids, so that answerReads() and answerWrites() can complete them later from
 * the test's thread. m_lock keeps these two sides apart, and abort() stops the thread before it
 * takes the connection down.
 */
#include "deadfs.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts out non-empty so that mount() refuses to work until enterPrivateMounts() has replaced it
// with an empty reason.
QString g_unavailable = QStringLiteral("DeadFs::enterPrivateMounts() was not called");

constexpr uint64_t kRootId = FUSE_ROOT_ID;

// Owner, group and times stay zero from the memset. Blocks are counted in units of 512 bytes and
// rounded up: 513 bytes give (513 + 511) / 512 = 2.
void fillAttr(fuse_attr &attr, uint64_t id, bool dir, uint64_t size)
{
    std::memset(&attr, 0, sizeof attr);
    attr.ino = id;
    attr.size = size;
    attr.blocks = (size + 511) / 512;
    attr.mode = dir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    attr.nlink = dir ? 2 : 1;
    attr.blksize = 4096;
}

} // namespace

bool DeadFs::enterPrivateMounts(QString *why)
{
    QString reason;
    // The chain stops at the first failure. unshare() moves only the calling thread into the new
    // namespace, and threads started later inherit it, which is why this must run before there are
    // others. Making / private comes after it, because a new namespace can still pass its mounts
    // on to the one it was copied from.
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        reason = QStringLiteral("no usable /dev/fuse here");
    else if (::unshare(CLONE_NEWNS) != 0)
        reason = QStringLiteral("cannot make a private mount namespace: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        reason = QStringLiteral("cannot make / private: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
    g_unavailable = reason;
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QString DeadFs::unavailable()
{
    return g_unavailable;
}

bool DeadFs::mount(const QString &dir, const QList<File> &files, bool listingHangs, QString *error)
{
    // The message is built before abort(), whose system calls could overwrite errno.
    auto fail = [&](const QString &what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        abort();
        return false;
    };
    if (!g_unavailable.isEmpty()) {
        if (error)
            *error = g_unavailable;
        return false;
    }
    // Ends an earlier mount of this object first, so its thread no longer uses the members set
    // below.
    abort();
    // Kept absolute so that abort() unmounts the same folder even if the working directory has
    // changed by then.
    m_dir = QDir(dir).absolutePath();
    m_files = files;
    m_listingHangs = listingHangs;
    // Close-on-exec matters here: a program started by the test would otherwise inherit the
    // descriptor and keep the connection alive after abort() has closed it.
    m_fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return fail(QStringLiteral("open /dev/fuse"));
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    // The root mode is octal and means a directory. allow_other lets users other than the one who
    // mounted it reach the files.
    const QByteArray options =
        QStringLiteral("fd=%1,rootmode=40000,user_id=0,group_id=0,allow_other").arg(m_fd).toUtf8();
    if (::mount("deadfs", QFile::encodeName(m_dir).constData(), "fuse.deadfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        return fail(QStringLiteral("mount"));
    // Started last, so a failed mount leaves no thread to stop. The kernel's first request simply
    // waits in the device until serve() reads it.
    m_thread = std::thread([this] { serve(); });
    return true;
}

void DeadFs::abort()
{
    // The thread must be gone before the descriptors it polls are closed. m_lock is not taken
    // here, because handle() may need it to finish before the join can return. After a failed or
    // absent mount there is no thread and this is skipped.
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    // Closing the device aborts the connection: waiting requests fail.
    if (m_fd >= 0) {
        ::close(m_fd);
        // The unmount follows the close, when no request can wait for an answer any more.
        // MNT_DETACH removes the mount from the tree even while files on it are still open.
        m_fd = -1;
        ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    if (m_stop >= 0) {
        ::close(m_stop);
        m_stop = -1;
    }
    // Requests that were counted but not held, such as a hanging lookup, leave the count only
    // here.
    m_hanging = 0;
    m_silent = false;
    m_writesHang = false;
    m_held.clear();
    m_heldReads.clear();
}

// Called with m_lock held. With 10000 bytes of content and 6000 good ones, a read of 4096 at
// offset 4096 ends at 6000 and returns 1904 bytes; the next read, at 6000, is the one handle()
// holds back.
void DeadFs::replyRead(uint64_t unique, uint64_t node, uint64_t offset, uint32_t size)
{
    const File *file =
        node >= 2 && node - 2 < uint64_t(m_files.size()) ? &m_files[int(node - 2)] : nullptr;
    if (!file) {
        reply(unique, EIO);
        return;
    }
    qint64 end = qMin<qint64>(qint64(offset) + size, file->content.size());
    if (file->goodBytes >= 0)
        end = qMin(end, file->goodBytes);
    // A read starting past the end is pulled back to it and returns zero bytes, which the reader
    // sees as end of file.
    const qint64 start = qMin<qint64>(qint64(offset), end);
    reply(unique, 0, file->content.constData() + start, size_t(end - start));
}

void DeadFs::answerReads()
{
    const std::lock_guard lock(m_lock);
    // The limits must go before the replies are made. Otherwise replyRead() would cut each held
    // read to nothing and the reader would take that for the end of the file.
    for (File &file : m_files)
        file.goodBytes = -1;
    for (const Held &held : std::as_const(m_heldReads)) {
        replyRead(held.unique, held.node, held.offset, uint32_t(held.data.toUInt()));
        --m_hanging;
    }
    m_heldReads.clear();
}

void DeadFs::write(uint64_t node, uint64_t offset, const QByteArray &data)
{
    if (node < 2 || node - 2 >= uint64_t(m_files.size()))
        return;
    QByteArray &content = m_files[int(node - 2)].content;
    // A write beyond the end fills the gap with zeros: 4 bytes at offset 10 in a 3-byte file make
    // it 14 long, with bytes 3 to 9 zero. After this the replaced range lies wholly inside the
    // content, so replace() keeps the length.
    if (content.size() < qsizetype(offset + uint64_t(data.size())))
        content.resize(qsizetype(offset + uint64_t(data.size())), '\0');
    content.replace(qsizetype(offset), data.size(), data);
}

void DeadFs::answerWrites()
{
    const std::lock_guard lock(m_lock);
    // Cleared under the lock that handle() also holds while it tests the flag, so a write is
    // either already in m_held or answered directly, and none is left behind.
    m_writesHang = false;
    // Arrival order is kept, so where held writes overlap the later one wins.
    for (const Held &held : std::as_const(m_held)) {
        write(held.node, held.offset, held.data);
        fuse_write_out out;
        std::memset(&out, 0, sizeof out);
        out.size = uint32_t(held.data.size());
        reply(held.unique, 0, &out, sizeof out);
        --m_hanging;
    }
    m_held.clear();
}

void DeadFs::serve()
{
    // The kernel refuses a read whose buffer is too small for a request, so this leaves ample room
    // above the minimum.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 128 * 1024);
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the device, so a stop request wins even when more file system requests
        // are waiting.
        if (fds[1].revents)
            return;
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n < 0) {
            // ENOENT means the request was withdrawn before it could be read, so the loop goes on
            // to the next one.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                continue;
            return; // unmounted
        }
        if (size_t(n) >= sizeof(fuse_in_header))
            handle(buffer.data(), size_t(n));
    }
}

void DeadFs::reply(uint64_t unique, int error, const void *data, size_t size)
{
    // Header and data go out in one write, because the kernel takes each write to the device as
    // one complete reply. The unique id ties it to its request, and the error is sent as a
    // negative errno value.
    std::vector<char> out(sizeof(fuse_out_header) + size);
    auto *header = reinterpret_cast<fuse_out_header *>(out.data());
    header->len = uint32_t(out.size());
    header->error = -error;
    header->unique = unique;
    if (size)
        std::memcpy(out.data() + sizeof(fuse_out_header), data, size);
    (void)!::write(m_fd, out.data(), out.size());
}

void DeadFs::handle(const char *request, size_t size)
{
    // Held for the whole request, so a request is never half handled when answerReads() or
    // answerWrites() comes in. serve() has already checked that the header is complete, so
    // bodySize cannot wrap.
    const std::lock_guard lock(m_lock);
    fuse_in_header in;
    std::memcpy(&in, request, sizeof in);
    const char *body = request + sizeof in;
    const size_t bodySize = size - sizeof in;
    // Node ids: the root, then each file by its index + 2.
    const auto fileOf = [&](uint64_t id) -> const File * {
        return id >= 2 && id - 2 < uint64_t(m_files.size()) ? &m_files[int(id - 2)] : nullptr;
    };

    // FUSE_INIT must still be answered, since other requests wait for it. The forget and interrupt
    // requests expect no reply, so counting them would report readers that are not stuck.
    if (m_silent && in.opcode != FUSE_INIT && in.opcode != FUSE_FORGET &&
        in.opcode != FUSE_BATCH_FORGET && in.opcode != FUSE_INTERRUPT) {
        ++m_hanging; // never answered
        return;
    }
    switch (in.opcode) {
    case FUSE_INIT: {
        fuse_init_in init;
        std::memset(&init, 0, sizeof init);
        // The length of this structure depends on the kernel's protocol version, so only what
        // arrived is copied and the rest stays zero.
        std::memcpy(&init, body, qMin(bodySize, sizeof init));
        fuse_init_out out;
        std::memset(&out, 0, sizeof out);
        out.major = FUSE_KERNEL_VERSION;
        // The lower of the two minor versions is used, so neither side relies on fields the other
        // does not know.
        out.minor = qMin<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = 0;
        // Longer writes are split by the kernel and arrive as several requests of at most this
        // size.
        out.max_write = 4096;
        out.max_background = 16;
        out.congestion_threshold = 12;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_LOOKUP: {
        const QString name = QString::fromUtf8(body, int(qstrnlen(body, bodySize)));
        for (int i = 0; i < m_files.size(); ++i) {
            // Removed files keep their entry with an empty name, so an empty name must not count
            // as a match.
            if (in.nodeid == kRootId && !name.isEmpty() && m_files[i].name == name) {
                if (m_files[i].lookupHangs) {
                    ++m_hanging;
                    return;
                }
                fuse_entry_out out;
                std::memset(&out, 0, sizeof out);
                out.nodeid = uint64_t(i) + 2;
                out.entry_valid = out.attr_valid = 3600;
                // The full size is reported even if goodBytes is smaller, so a reader expects more
                // data and runs into the hang.
                fillAttr(out.attr, out.nodeid, false, uint64_t(m_files[i].content.size()));
                reply(in.unique, 0, &out, sizeof out);
                return;
            }
        }
        reply(in.unique, ENOENT);
        return;
    }
    case FUSE_GETATTR: {
        const File *file = fileOf(in.nodeid);
        if (in.nodeid != kRootId && !file) {
            reply(in.unique, ENOENT);
            return;
        }
        fuse_attr_out out;
        std::memset(&out, 0, sizeof out);
        out.attr_valid = 3600;
        // Only the root gets this far without a file, so a missing file means a directory.
        fillAttr(out.attr, in.nodeid, !file, file ? uint64_t(file->content.size()) : 0);
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
        fuse_open_out out;
        std::memset(&out, 0, sizeof out);
        // Every read reaches us as the reader asked for it, with no page
        // cache and no read-ahead in between.
        out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_READ: {
        fuse_read_in read;
        std::memcpy(&read, body, qMin(bodySize, sizeof read));
        const File *file = fileOf(in.nodeid);
        if (file && file->goodBytes >= 0 && qint64(read.offset) >= file->goodBytes) {
            ++m_hanging; // answered only by answerReads()
            m_heldReads.append({in.unique, in.nodeid, read.offset, QByteArray::number(read.size)});
            return;
        }
        replyRead(in.unique, in.nodeid, read.offset, read.size);
        return;
    }
    case FUSE_READDIR: {
        if (m_listingHangs) {
            ++m_hanging;
            return;
        }
        fuse_read_in read;
        std::memcpy(&read, body, qMin(bodySize, sizeof read));
        std::vector<char> out;
        QList<QPair<QByteArray, uint64_t>> entries = {{".", kRootId}, {"..", kRootId}};
        for (int i = 0; i < m_files.size(); ++i) {
            if (!m_files[i].name.isEmpty())
                entries.append({m_files[i].name.toUtf8(), uint64_t(i) + 2});
        }
        // The offset is the index of the next entry. Each entry carries its own index + 1 in off,
        // which the kernel sends back to continue; an empty reply ends the listing.
        for (qsizetype i = qsizetype(read.offset); i < entries.size(); ++i) {
            const QByteArray &name = entries[i].first;
            // Entries are padded to 8 bytes while namelen keeps the true length: a 5-byte name
            // takes 24 + 5 = 29, padded to 32.
            const size_t length = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + size_t(name.size()));
            if (out.size() + length > read.size)
                break;
            std::vector<char> entry(length, 0);
            auto *dirent = reinterpret_cast<fuse_dirent *>(entry.data());
            dirent->ino = entries[i].second;
            dirent->off = uint64_t(i) + 1;
            dirent->namelen = uint32_t(name.size());
            dirent->type = entries[i].second == kRootId ? DT_DIR : DT_REG;
            std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.constData(), size_t(name.size()));
            out.insert(out.end(), entry.begin(), entry.end());
        }
        reply(in.unique, 0, out.data(), out.size());
        return;
    }
    case FUSE_CREATE: {
        fuse_create_in create;
        std::memcpy(&create, body, qMin(bodySize, sizeof create));
        const char *nameAt = body + sizeof create;
        const size_t nameRoom = bodySize > sizeof create ? bodySize - sizeof create : 0;
        const QString name = QString::fromUtf8(nameAt, int(qstrnlen(nameAt, nameRoom)));
        if (in.nodeid != kRootId || name.isEmpty()) {
            reply(in.unique, EACCES);
            return;
        }
        // Appending leaves the indexes of earlier files alone, so node ids the kernel already
        // knows stay valid.
        m_files.append({name, QByteArray(), -1, false});
        struct {
            fuse_entry_out entry;
            fuse_open_out open;
        } out;
        std::memset(&out, 0, sizeof out);
        out.entry.nodeid = uint64_t(m_files.size() - 1) + 2;
        // Zero lifetimes make the kernel ask again instead of relying on the empty size reported
        // at creation.
        out.entry.entry_valid = out.entry.attr_valid = 0;
        fillAttr(out.entry.attr, out.entry.nodeid, false, 0);
        out.open.open_flags = FOPEN_DIRECT_IO;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_WRITE: {
        fuse_write_in write;
        std::memcpy(&write, body, qMin(bodySize, sizeof write));
        // This copies the bytes, which a held write needs because serve() reuses its buffer for
        // the next request.
        const QByteArray data(body + sizeof write,
                              qsizetype(qMin<size_t>(write.size, bodySize - sizeof write)));
        if (m_writesHang) {
            ++m_hanging;
            m_held.append({in.unique, in.nodeid, write.offset, data});
            return;
        }
        this->write(in.nodeid, write.offset, data);
        fuse_write_out out;
        std::memset(&out, 0, sizeof out);
        out.size = uint32_t(data.size());
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_UNLINK: {
        const QString name = QString::fromUtf8(body, int(qstrnlen(body, bodySize)));
        for (File &file : m_files) {
            if (in.nodeid == kRootId && !name.isEmpty() && file.name == name) {
                // Only the name goes. The entry and its content stay, so later files keep their
                // node ids and a file still open can go on being read.
                file.name.clear();
                reply(in.unique, 0);
                return;
            }
        }
        reply(in.unique, ENOENT);
        return;
    }
    case FUSE_RENAME: {
        fuse_rename_in rename;
        std::memcpy(&rename, body, qMin(bodySize, sizeof rename));
        const char *from = body + sizeof rename;
        const size_t fromLength = qstrnlen(from, bodySize - sizeof rename);
        // The two names follow each other, each ending in a zero byte: for "a.tmp" the new name
        // starts 6 bytes after the old one.
        const char *to = from + fromLength + 1;
        const QString oldName = QString::fromUtf8(from, int(fromLength));
        const QString newName =
            QString::fromUtf8(to, int(qstrnlen(to, bodySize - sizeof rename - fromLength - 1)));
        File *moved = nullptr;
        for (File &file : m_files) {
            // A file that already has the new name loses it, as a rename replaces its target.
            if (file.name == newName)
                file.name.clear();
            else if (file.name == oldName)
                moved = &file;
        }
        if (!moved || in.nodeid != kRootId || rename.newdir != kRootId) {
            reply(in.unique, ENOENT);
            return;
        }
        moved->name = newName;
        reply(in.unique, 0);
        return;
    }
    case FUSE_FSYNC:
    case FUSE_SETATTR:
        if (in.opcode == FUSE_FSYNC) {
            reply(in.unique, 0);
            return;
        }
        {
            const File *file = fileOf(in.nodeid);
            fuse_attr_out out;
            std::memset(&out, 0, sizeof out);
            fillAttr(out.attr, in.nodeid, !file, file ? uint64_t(file->content.size()) : 0);
            reply(in.unique, 0, &out, sizeof out);
        }
        return;
    case FUSE_STATFS: {
        fuse_statfs_out out;
        std::memset(&out, 0, sizeof out);
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    // Opening a file stores nothing here, so closing it has nothing to release.
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_FLUSH:
    case FUSE_DESTROY:
        reply(in.unique, 0);
        return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        return; // no answer expected
    default:
        // This tells the kernel that the operation is not supported; for several optional ones,
        // such as FUSE_ACCESS, it then stops asking and carries on without them.
        reply(in.unique, ENOSYS);
        return;
    }
}
