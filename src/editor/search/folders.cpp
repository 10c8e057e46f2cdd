#include "folders.h"

#include "playlist/codepage.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace search {

namespace {

std::function<bool(const QByteArray &)> &denyRead()
{
    static std::function<bool(const QByteArray &)> deny;
    return deny;
}

bool isUtf8(const QByteArray &b)
{
    const auto *s = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype n = b.size();
    auto cont = [&](qsizetype i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && s[i] >= lo && s[i] <= hi;
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // No overlong forms (E0) and no surrogates (ED).
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2))
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QByteArray joinedBytes(const QByteArray &folder, const QByteArray &name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QString decodeName(const QByteArray &bytes)
{
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
    return codepage::decode(bytes);
}

QString File::Path() const
{
    return joined(m_folder, Name);
}

QByteArray File::nativePath() const
{
    return joinedBytes(m_nativeFolder, m_nativeName);
}

Listing Folder::read() const
{
    Listing l;
    if (denyRead() && denyRead()(nativePath))
        return l;
    DIR *dir = ::opendir(nativePath.constData());
    if (!dir)
        return l;
    l.readable = true;
    struct stat st;
    if (::fstat(::dirfd(dir), &st) == 0)
        l.id = {static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino)};
    // A read error ends the listing with what was read so far. Files that
    // vanish meanwhile are only names here and harm nothing.
    while (const dirent *e = ::readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        bool isFolder = e->d_type == DT_DIR;
        // Links to folders count as folders (walks guard against loops); a
        // dangling link is a file, as its name is all there is of it.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
            isFolder = ::fstatat(::dirfd(dir), raw, &st, 0) == 0 && S_ISDIR(st.st_mode);
        const QByteArray rawName(raw);
        const QString name = decodeName(rawName);
        if (isFolder) {
            Folder f;
            f.Name = name;
            f.Path = joined(Path, name);
            f.nativePath = joinedBytes(nativePath, rawName);
            l.SubFolders.append(std::move(f));
        } else {
            File f;
            f.Name = name;
            f.m_nativeName = rawName;
            f.m_folder = Path;
            f.m_nativeFolder = nativePath;
            l.Files.append(std::move(f));
        }
    }
    ::closedir(dir);
    return l;
}

QList<File> Folder::Files() const
{
    return read().Files;
}

QList<Folder> Folder::SubFolders() const
{
    return read().SubFolders;
}

Folder FileSystemObject::GetFolder(const QString &path) const
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    return GetFolder(clean, QFile::encodeName(clean));
}

Folder FileSystemObject::GetFolder(const QString &path, const QByteArray &nativePath) const
{
    Folder f;
    f.nativePath = withoutTrailingSlash(nativePath);
    f.Path = path.isEmpty() ? decodeName(f.nativePath) : path;
    while (f.Path.size() > 1 && f.Path.endsWith(QLatin1Char('/')))
        f.Path.chop(1);
    f.Name = lastComponent(f.Path);
    return f;
}

void FileSystemObject::setDenyRead(std::function<bool(const QByteArray &)> deny)
{
    denyRead() = std::move(deny);
}

} // namespace search
