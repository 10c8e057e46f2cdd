/*
 * Works on files through system calls that take the path's bytes unchanged, so no name is decoded
 * on the way. TempDir uses remove() to clear its tree.
 */
#include "rawtree.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace rawtree {

bool put(const QByteArray &path, const QByteArray &bytes)
{
    // Starts past a leading '/': "/a/b/c" makes "/a", then "/a/b".
    for (qsizetype slash = 1; (slash = path.indexOf('/', slash)) > 0; ++slash) {
        const QByteArray folder = path.left(slash);
        struct stat st;
        // An existing folder, or a link to one, will do; a file in its place fails.
        if (::mkdir(folder.constData(), 0755) != 0 &&
            (errno != EEXIST || ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return false;
    }
    if (path.endsWith('/'))
        return true;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    // close() comes first in the test so that the descriptor is freed after a short write too.
    return ::close(fd) == 0 && written;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

namespace {
int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}
} // namespace

bool remove(const QByteArray &path)
{
    // Deepest first, so that each folder is empty by the time it goes.
    ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    // Judged by what is left, so a path that never existed counts as removed.
    return !exists(path);
}

TempDir::TempDir() : m_path(QFile::encodeName(QDir(m_dir.path()).canonicalPath())) {}

TempDir::~TempDir()
{
    // Without a folder of its own, m_path would come from an empty path, which QDir takes as the
    // working directory.
    if (m_dir.isValid())
        remove(m_path);
}

QString TempDir::decodedPath() const
{
    return QFile::decodeName(m_path);
}

} // namespace rawtree
