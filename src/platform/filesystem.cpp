/*
 * Holds the parts of the file-system layer that need no system calls of their own: choosing the
 * file system in use, building drive lists and byte listings from the virtual methods, and working
 * on path text. drives() and storageOf() both start from mounts(), but only drives() goes on to
 * check(). The path helpers compare text alone and never look at storage.
 */
#include "filesystem.h"

#include "nativename.h"

#include <QDir>

namespace fs {

namespace {

// Returns a reference to the pointer itself, so that setCurrent() can write the same slot
// current() reads.
FileSystem *&installed()
{
    static FileSystem *fileSystem = nullptr;
    return fileSystem;
}

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

} // namespace

FileSystem *nativeFileSystem(); // filesystem_posix.cpp

FileSystem &FileSystem::current()
{
    // Never destroyed: a worker left waiting on storage may return into it
    // after main() has.
    static FileSystem *real = nativeFileSystem();
    return installed() ? *installed() : *real;
}

void FileSystem::setCurrent(FileSystem *fileSystem)
{
    installed() = fileSystem;
}

QList<Drive> FileSystem::drives()
{
    QList<Drive> result;
    for (const Drive &drive : mounts()) {
        // A drive that is not ready stays in the list; only one for which check() returns nothing
        // is left out.
        if (const std::optional<Drive> checked = check(drive))
            result.append(*checked);
    }
    return result;
}

std::optional<ByteListing> FileSystem::listBytes(const QString &folder)
{
    const std::optional<Listing> listing = list(folder);
    if (!listing)
        return std::nullopt;
    ByteListing bytes;
    bytes.id = listing->id;
    for (const auto &[names, at] :
         {std::pair(&listing->folders, &bytes.folders), std::pair(&listing->files, &bytes.files)}) {
        for (const QString &name : *names) {
            // The offset is taken before the name is added. Folder "a" and file "bc" start at 0
            // and 2, in a block of 5 bytes.
            at->append(int(bytes.names.size()));
            bytes.names += nativename::toBytes(name);
            bytes.names += '\0';
        }
    }
    return bytes;
}

QString FileSystem::storageOf(const QString &path)
{
    return driveOf(path, mounts());
}

QString display(const QString &text)
{
    // Most names are plain text: shared, not copied, on long lists.
    if (!nativename::hasEscapes(text))
        return text;
    return nativename::display(text);
}

QString join(const QString &folder, const QString &name)
{
    const QChar sep = QDir::separator();
    return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, pathCase) == 0;
}

bool isRoot(const QString &path)
{
#ifdef Q_OS_WIN
    return path.size() == 3 && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('\\');
#else
    return path == QLatin1String("/");
#endif
}

QString parentOf(const QString &path)
{
    if (path.isEmpty() || isRoot(path))
        return QString();
    const QChar sep = QDir::separator();
    QString p = path;
    // Trailing separators go first, or "/home/ktv/" would give "/home/ktv" as its own parent. The
    // root test keeps "C:\" whole.
    while (p.size() > 1 && p.endsWith(sep) && !isRoot(p))
        p.chop(1);
    const qsizetype at = p.lastIndexOf(sep);
    if (at < 0)
        return QString();
    // For "/home/ktv" this is "/home/", no root, so "/home" is returned. For "/home" it is "/",
    // returned as it stands, where cutting the separator would leave nothing.
    const QString parent = p.left(at + 1); // keeps the separator of a root
    return isRoot(parent) ? parent : p.left(at);
}

QString driveOf(const QString &path, const QList<Drive> &drives)
{
    const QChar sep = QDir::separator();
    QString best;
    for (const Drive &drive : drives) {
        const QString &root = drive.root;
        if (root.size() <= best.size() || !path.startsWith(root, pathCase))
            continue;
        // The match must end at a name's end: "/media/usb2/a" starts with "/media/usb" but has "2"
        // at index 10, so it is not on that drive. Equal sizes are tested first, which keeps at()
        // within the path.
        if (path.size() == root.size() || root.endsWith(sep) || path.at(root.size()) == sep)
            best = root;
    }
    if (!best.isEmpty())
        return best;
#ifdef Q_OS_WIN
    return path.left(3);
#else
    return QStringLiteral("/");
#endif
}

} // namespace fs
