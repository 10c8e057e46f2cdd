#pragma once

#include "platform/filesystem.h"

#include <QList>
#include <QString>

// Folder and file objects of the song search, read through the program's
// one file-system layer (fs::FileSystem), so the search sees what the
// browsing lists see: hidden entries left out, and names as the lossless
// text of platform/nativename.h, which reaches the file again whatever its
// bytes; fs::display gives the text to show and to match keywords against.
//
// Nothing here fails: a folder that cannot be read (gone, not a folder, no
// permission, not answering in time) reads as one with no files and no
// subfolders, not readable.
namespace search {

class File {
public:
    QString Name;
    QString Path() const; // made when asked: a walk needs few of them

private:
    friend class Folder;
    QString m_folder; // shared with the folder's Path, not copied
};

struct Listing;

class Folder {
public:
    QString Path;
    QString Name; // last component of Path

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
    fs::FolderId id;
    QList<File> Files;
    QList<Folder> SubFolders;
};

class FileSystemObject {
public:
    // The folder at path; a path that names no folder gives an unreadable one.
    Folder GetFolder(const QString &path) const;
};

} // namespace search
