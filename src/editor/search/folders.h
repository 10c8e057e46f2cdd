#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <compare>
#include <functional>

// Folder and file objects of the song search.
//
// On Linux a file name is bytes, and discs from Chinese Windows machines carry
// GBK names that are not UTF-8. Each object keeps the raw bytes (nativePath),
// which always reach the file again, beside a decoded text (Name, Path) for
// display and matching: UTF-8 where the bytes are valid UTF-8, else the 8-bit
// code page of play-list files (GB18030, a superset of GBK).
//
// Nothing here fails: a folder that cannot be read (gone, not a folder, no
// permission) reads as one with no files and no subfolders, not readable.
namespace search {

class File {
public:
    QString Name;
    QString Path() const; // made when asked: a walk needs few of them
    QByteArray nativePath() const;

private:
    friend class Folder;
    QByteArray m_nativeName;
    QString m_folder; // shared with the folder's Path, not copied
    QByteArray m_nativeFolder;
};

struct Listing;

class Folder {
public:
    QString Path;
    QString Name; // last component of Path
    QByteArray nativePath;

    // Each call reads the folder afresh, both collections in one pass; nothing
    // is kept, so a walk holds only the folders on its way down.
    Listing read() const;
    QList<File> Files() const;
    QList<Folder> SubFolders() const;
};

// What one reading of a folder found, in the order the file system gave it.
struct Listing {
    bool readable = false;
    // Identity of the folder on its device (when readable), so that a walk
    // can tell a folder it has already been through by another link.
    struct Id {
        unsigned long long dev = 0, ino = 0;
        auto operator<=>(const Id &) const = default;
    };
    Id id;
    QList<File> Files;
    QList<Folder> SubFolders;
};

class FileSystemObject {
public:
    // The folder at path; a path that names no folder gives an unreadable one.
    Folder GetFolder(const QString &path) const;
    // The same for a path known only as bytes; path is their decoded text.
    Folder GetFolder(const QString &path, const QByteArray &nativePath) const;

    // Tests: a folder whose raw path this returns true for reads as one
    // without permission. We run as root, where permissions stop nothing.
    // An empty function restores the real behaviour.
    static void setDenyRead(std::function<bool(const QByteArray &nativePath)> deny);
};

// Decoded text of a name's raw bytes, as the objects above decode it.
QString decodeName(const QByteArray &bytes);

} // namespace search
