// The POSIX side of the file-system layer: the only place that reads
// directories, asks for file status and opens files by hand.
#include "filesystem.h"

#include "nativename.h"

#include <QFile>
#include <QSet>
#include <QStorageInfo>

#include <QRandomGenerator>

#include <algorithm>
#include <functional>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs {

namespace {

// Kernel and memory file systems hold no songs; they only crowd the list.
bool isPseudo(const QByteArray &type, const QString &root)
{
    static const QSet<QByteArray> pseudo{
        "proc",     "sysfs",    "devtmpfs",   "devpts",    "tmpfs",      "cgroup",
        "cgroup2",  "mqueue",   "securityfs", "debugfs",   "tracefs",    "pstore",
        "bpf",      "configfs", "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc",
        "efivarfs", "nsfs",     "squashfs",   "ramfs",     "rpc_pipefs", "selinuxfs"};
    if (pseudo.contains(type))
        return true;
    for (const char *system : {"/proc", "/sys", "/dev", "/run", "/snap"}) {
        const QString s = QLatin1String(system);
        if (root == s || root.startsWith(s + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The table writes space, tab, newline and backslash as \ and three octal digits.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool statOf(const QByteArray &path, struct stat *st)
{
    return ::stat(path.constData(), st) == 0;
}

bool isRegular(const QByteArray &path)
{
    struct stat st;
    return statOf(path, &st) && S_ISREG(st.st_mode);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray absolute(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return {};
    return joined(QByteArray(cwd), path);
}

} // namespace

bool isHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

QList<Drive> FileSystem::mounts()
{
    // The kernel's table names the volumes without asking any of them, where
    // QStorageInfo::mountedVolumes() asks each for its size and waits as long
    // as a dead share does.
    QList<Drive> result{{QStringLiteral("/"), QString(), true}};
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return result;
    QList<Drive> volumes;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // id parent dev root mountpoint options [optional...] - type source ...
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QString root = nativename::fromBytes(unescapeMountField(fields[4]));
        if (root == QLatin1String("/") || isPseudo(fields[dash + 1], root))
            continue;
        // A later mount on the same place hides the earlier one.
        volumes.removeIf([&root](const Drive &d) { return d.root == root; });
        volumes.append({root, root.mid(root.lastIndexOf(QLatin1Char('/')) + 1), true});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const Drive &a, const Drive &b) { return a.root < b.root; });
    return result + volumes;
}

std::optional<Drive> FileSystem::check(const Drive &drive)
{
    Drive checked = drive;
    const QByteArray root = nativename::toBytes(drive.root);
    struct statvfs volume;
    struct stat st;
    checked.ready = ::statvfs(root.constData(), &volume) == 0 && statOf(root, &st);
    if (!checked.ready)
        return checked;
    // Single files bound into the tree (containers) are no drives.
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    const QString name = QStorageInfo(drive.root).name();
    if (!name.isEmpty())
        checked.label = name;
    return checked;
}

namespace {

// Reads a folder's entries, each name given to add as bytes with whether it
// names a folder. False when the folder cannot be read.
template <typename Add> bool readFolder(const QString &folder, FolderId &id, Add add)
{
    if (folder.isEmpty())
        return false;
    DIR *dir = ::opendir(nativename::toBytes(folder).constData());
    if (!dir)
        return false;
    struct stat st;
    if (::fstat(::dirfd(dir), &st) == 0)
        id = {static_cast<unsigned long long>(st.st_dev),
              static_cast<unsigned long long>(st.st_ino)};
    // A read error ends the listing with what was read so far.
    while (const dirent *e = ::readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.')
            continue; // ".", ".." and hidden entries
        bool isFolder = e->d_type == DT_DIR;
        // Links to folders count as folders (walks guard against loops); a
        // dangling link is a file, as its name is all there is of it.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
            isFolder = ::fstatat(::dirfd(dir), raw, &st, 0) == 0 && S_ISDIR(st.st_mode);
        add(QByteArrayView(raw), isFolder);
    }
    ::closedir(dir);
    return true;
}

std::optional<ByteListing> readBytes(const QString &folder)
{
    ByteListing listing;
    listing.names.reserve(4096);
    const bool read = readFolder(folder, listing.id, [&](QByteArrayView name, bool isFolder) {
        (isFolder ? listing.folders : listing.files).append(int(listing.names.size()));
        listing.names.append(name);
        listing.names.append('\0');
    });
    return read ? std::optional(std::move(listing)) : std::nullopt;
}

// The real file system: names as bytes come straight from the folder.
class NativeFileSystem final : public FileSystem {
public:
    std::optional<ByteListing> listBytes(const QString &folder) override
    {
        return readBytes(folder);
    }
};

} // namespace

FileSystem *nativeFileSystem()
{
    return new NativeFileSystem;
}

std::optional<Listing> FileSystem::list(const QString &folder)
{
    Listing listing;
    const bool read = readFolder(folder, listing.id, [&](QByteArrayView name, bool isFolder) {
        (isFolder ? listing.folders : listing.files).append(nativename::fromBytes(name));
    });
    return read ? std::optional(std::move(listing)) : std::nullopt;
}

QByteArray FileSystem::openable(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QByteArray exact = absolute(nativename::toBytes(path));
    if (exact.isEmpty())
        return {};
    if (isRegular(exact))
        return exact;
    if (nativename::hasEscapes(path))
        return {};
    // A list in the code page does not say whether its names were text or
    // GBK names on disk: the path read whole either way comes before any mix.
    const QString text = path.startsWith(QLatin1Char('/')) ? path : nativename::fromBytes(exact);
    const QByteArray gbk = nativename::gb18030Bytes(text);
    if (!gbk.isEmpty() && gbk != exact && isRegular(gbk))
        return gbk;
    // Then name by name, each as the bytes of its text or as its GB18030
    // bytes, trying the other where one leads nowhere. Two readings a name:
    // a path of n names costs at most 2n lookups that exist, since a folder
    // that exists both ways is rare.
    const QStringList names = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::function<QByteArray(const QByteArray &, qsizetype)> walk =
        [&](const QByteArray &found, qsizetype at) -> QByteArray {
        if (at == names.size())
            return isRegular(found) ? found : QByteArray();
        struct stat st;
        const QString &name = names[at];
        QList<QByteArray> readings{nativename::toBytes(name)};
        const QByteArray gbkName = nativename::gb18030Bytes(name);
        if (!gbkName.isEmpty() && gbkName != readings.first())
            readings << gbkName;
        for (const QByteArray &bytes : std::as_const(readings)) {
            const QByteArray next = joined(found, bytes);
            if (!statOf(next, &st))
                continue;
            if (at + 1 < names.size() && !S_ISDIR(st.st_mode))
                continue;
            const QByteArray result = walk(next, at + 1);
            if (!result.isEmpty())
                return result;
        }
        return {};
    };
    return walk(QByteArray("/"), 0);
}

FileSystem::Kind FileSystem::kind(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || !statOf(nativename::toBytes(path), &st))
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

namespace {

int retried(const std::function<int()> &call)
{
    int r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

int FileSystem::replaceFile(const QString &path, const QByteArray &bytes,
                            const std::function<bool()> &proceed)
{
    QByteArray target = absolute(nativename::toBytes(path));
    if (target.isEmpty() || target.endsWith('/'))
        return EINVAL;
    // A link keeps pointing at the list: the file it names is the one replaced.
    struct stat old;
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.constData(), resolved))
            target = resolved;
    }
    const bool hadFile = statOf(target, &old) && S_ISREG(old.st_mode);
    if (statOf(target, &old) && !S_ISREG(old.st_mode))
        return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    const QByteArray folder = target.left(target.lastIndexOf('/') + 1);

    // Hidden, beside the list, so the last step is a rename within one folder.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + ".quillsong-" +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = retried([&] {
            return ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          0666);
        });
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return error;
    };
    if (hadFile)
        (void)::fchmod(fd, old.st_mode & 07777); // the list keeps who may read it
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(errno);
    // Some file systems only report a failed write when the file is closed.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        return fail(errno);
    if (proceed && !proceed())
        return fail(ECANCELED);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);
    // The new name itself reaches storage with the folder.
    const int dir =
        retried([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return 0;
}

RegularFile::RegularFile(const QString &path)
{
    const QByteArray name = nativename::toBytes(path);
    struct stat st {};
    // Opening a device can have effects of its own; the type is checked first.
    if (::stat(name.constData(), &st) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_status = Status::NotRegular;
        return;
    }
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    m_handle = fd;
    // What was checked above may have been swapped since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_status = Status::NotRegular;
        return;
    }
    m_status = Status::Ok;
}

RegularFile::~RegularFile()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

qint64 RegularFile::size()
{
    struct stat st {};
    if (m_status != Status::Ok || ::fstat(m_handle, &st) != 0)
        return -1;
    return qint64(st.st_size);
}

bool RegularFile::seek(qint64 offset)
{
    if (m_status != Status::Ok)
        return false;
    if (::lseek(m_handle, off_t(offset), SEEK_SET) != off_t(offset)) {
        m_error = errno;
        return false;
    }
    return true;
}

qint64 RegularFile::read(char *buffer, qint64 size)
{
    if (m_status != Status::Ok)
        return -1;
    for (;;) {
        const ssize_t n = ::read(m_handle, buffer, size_t(size));
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            m_error = errno;
            return -1;
        }
    }
}

} // namespace fs
