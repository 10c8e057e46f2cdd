/*
 * Turns raw directory readings into the song search's File and Folder values, whose paths all
 * build on the one GetFolder makes absolute.
 */
#include "folders.h"

#include "platform/filesystemwait.h"

#include <QDir>

namespace search {

QString File::Path() const
{
    return fs::join(m_folder, Name);
}

Listing Folder::read() const
{
    Listing l;
    std::optional<fs::Listing> found = fs::listWithin(Path);
    // An unreadable folder leaves here with readable false and both lists empty.
    if (!found)
        return l;
    l.readable = true;
    l.id = found->id;
    l.SubFolders.reserve(found->folders.size());
    for (QString &name : found->folders) {
        Folder f;
        // Joined before the move below, which leaves name unspecified.
        f.Path = fs::join(Path, name);
        f.Name = std::move(name);
        l.SubFolders.append(std::move(f));
    }
    l.Files.reserve(found->files.size());
    for (QString &name : found->files) {
        File f;
        f.Name = std::move(name);
        f.m_folder = Path;
        l.Files.append(std::move(f));
    }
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
    Folder f;
    f.Path = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    const QString parent = fs::parentOf(f.Path);
    // No parent, no name; otherwise the text after the last separator: in /a/b that is at 2, so
    // mid(3) gives b.
    f.Name = parent.isEmpty() ? QString() : f.Path.mid(f.Path.lastIndexOf(QDir::separator()) + 1);
    return f;
}

} // namespace search
