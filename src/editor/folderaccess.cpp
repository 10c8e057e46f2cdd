/*
 * Enumerates drives and reads one folder at a time, and does the path arithmetic that goes with
 * it. Callers reach the object through current(), which gives the installed replacement or else a
 * built-in instance. The drives found feed driveOf(), which picks a root by comparing text, while
 * list() turns a native path into a filesystem path and the entry names back into QString. The
 * path helpers work on the text alone and never touch the disk, so they expect native separators.
 */
#include "folderaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Holds the replacement pointer, null while the built-in access is in use. Returning a reference
// lets setCurrent() assign through the call.
FolderAccess *&installed()
{
    static FolderAccess *access = nullptr;
    return access;
}

fs::path toFs(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFs(const fs::path &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

bool isHidden(const QString &folder, const QString &name)
{
#ifdef Q_OS_WIN
    return QFileInfo(FolderAccess::join(folder, name)).isHidden();
#else
    Q_UNUSED(folder);
    return name.startsWith(QLatin1Char('.'));
#endif
}

#ifndef Q_OS_WIN
// Kernel and memory file systems hold no songs; they only crowd the list.
bool isPseudo(const QStorageInfo &volume)
{
    static const QSet<QByteArray> pseudo{
        "proc",     "sysfs",    "devtmpfs",   "devpts",    "tmpfs",      "cgroup",
        "cgroup2",  "mqueue",   "securityfs", "debugfs",   "tracefs",    "pstore",
        "bpf",      "configfs", "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc",
        "efivarfs", "nsfs",     "squashfs",   "ramfs",     "rpc_pipefs", "selinuxfs"};
    if (pseudo.contains(volume.fileSystemType()))
        return true;
    const QString root = volume.rootPath();
    for (const char *system : {"/proc", "/sys", "/dev", "/run", "/snap"}) {
        const QString s = QLatin1String(system);
        if (root == s || root.startsWith(s + QLatin1Char('/')))
            return true;
    }
    return false;
}
#endif

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// Matches whole folder names, not just leading text: "/media/usb2/a" begins with "/media/usb", but
// the character at index 10 is "2", not a separator, so it is rejected. A root that ends in a
// separator, such as "/", needs no such check.
bool startsWithFolder(const QString &path, const QString &root)
{
    if (!path.startsWith(root, pathCase))
        return false;
    return path.size() == root.size() || root.endsWith(QDir::separator()) ||
           path.at(root.size()) == QDir::separator();
}

} // namespace

FolderAccess &FolderAccess::current()
{
    static FolderAccess real;
    return installed() ? *installed() : real;
}

void FolderAccess::setCurrent(FolderAccess *access)
{
    installed() = access;
}

QList<FolderAccess::Drive> FolderAccess::drives()
{
    QList<Drive> result;
#ifdef Q_OS_WIN
    for (const QFileInfo &drive : QDir::drives()) {
        const QString root = QDir::toNativeSeparators(drive.absoluteFilePath());
        const QStorageInfo volume(root);
        result.append({root, volume.isReady() ? volume.name() : QString()});
    }
#else
    // Added before the volumes are read, so "/" is listed even if none is reported, and result[0]
    // below is valid.
    result.append({QStringLiteral("/"), QString()});
    QList<Drive> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || isPseudo(volume))
            continue;
        const QString root = volume.rootPath();
        if (root == QLatin1String("/")) {
            result[0].label = volume.name();
            continue;
        }
        // Single files bound into the tree (containers) are no drives.
        if (!QFileInfo(root).isDir())
            continue;
        QString label = volume.name();
        if (label.isEmpty())
            label = QFileInfo(root).fileName();
        volumes.append({root, label});
    }
    // Only the other volumes are sorted; "/" stays first.
    std::sort(volumes.begin(), volumes.end(),
              [](const Drive &a, const Drive &b) { return a.root < b.root; });
    result += volumes;
#endif
    return result;
}

// Names come in the order the directory gives them, unsorted.
std::optional<FolderAccess::Listing> FolderAccess::list(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    std::error_code ec;
    fs::directory_iterator it(toFs(path), ec);
    if (ec)
        return std::nullopt;
    Listing listing;
    // A failed increment sets ec and ends the loop, so the check after it discards a partial
    // listing instead of passing it off as complete.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const QString name = fromFs(it->path().filename());
        if (isHidden(path, name))
            continue;
        // Kept apart from ec so that one entry whose type cannot be read lands among the files and
        // does not fail the whole folder.
        std::error_code typeError;
        // A link to a folder is a folder; a broken link counts as a file.
        if (it->is_directory(typeError))
            listing.folders.append(name);
        else
            listing.files.append(name);
    }
    if (ec)
        return std::nullopt;
    return listing;
}

// Calls the virtual drives() afresh each time, so a replacement's drives count here too. With "/"
// and "/media/usb" listed, "/media/usb/a" gives "/media/usb".
QString FolderAccess::driveOf(const QString &path)
{
    QString best;
    for (const Drive &drive : drives()) {
        if (drive.root.size() > best.size() && startsWithFolder(path, drive.root))
            best = drive.root;
    }
    if (!best.isEmpty())
        return best;
#ifdef Q_OS_WIN
    return path.left(3);
#else
    return QStringLiteral("/");
#endif
}

QString FolderAccess::join(const QString &folder, const QString &name)
{
    const QChar sep = QDir::separator();
    return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

bool FolderAccess::samePath(const QString &a, const QString &b)
{
    return a.compare(b, pathCase) == 0;
}

bool FolderAccess::isRoot(const QString &path)
{
#ifdef Q_OS_WIN
    return path.size() == 3 && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('\\');
#else
    return path == QLatin1String("/");
#endif
}

// Trailing separators are dropped first: "/home/ktv/" becomes "/home/ktv" and gives "/home". For
// "/home" the cut would leave nothing, so the root "/" is returned with its separator. Text
// without a separator gives an empty string.
QString FolderAccess::parentOf(const QString &path)
{
    if (path.isEmpty() || isRoot(path))
        return QString();
    const QChar sep = QDir::separator();
    QString p = path;
    while (p.size() > 1 && p.endsWith(sep) && !isRoot(p))
        p.chop(1);
    const qsizetype at = p.lastIndexOf(sep);
    if (at < 0)
        return QString();
    const QString parent = p.left(at + 1); // keeps the separator of a root
    return isRoot(parent) ? parent : p.left(at);
}
