#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the browsing lists read from the file system, behind one seam so that
// a test can make a drive not ready or a folder unreadable (tests run as
// root, where permissions stop nothing).
//
// Paths are native: "C:\KTV" on Windows, "/home/ktv" elsewhere; a drive's
// root keeps its separator ("C:\", "/").
class FolderAccess {
public:
    struct Drive {
        QString root;  // where the drive's folders start
        QString label; // readable name, may be empty
    };
    struct Listing {
        QStringList folders; // names only, hidden ones left out
        QStringList files;
    };

    virtual ~FolderAccess() = default;

    // The drives: the drive letters on Windows; elsewhere "/" first, then the
    // mounted volumes that hold folders.
    virtual QList<Drive> drives();
    // The subfolders and files of a folder, or nothing when it cannot be read
    // (missing, not a folder, no permission, drive not ready).
    virtual std::optional<Listing> list(const QString &path);

    // The root of the drive a path lies on: the longest drive root it starts
    // with, else the path's own root.
    QString driveOf(const QString &path);

    // The access in use; setCurrent(nullptr) goes back to the real one. The
    // caller keeps ownership.
    static FolderAccess &current();
    static void setCurrent(FolderAccess *access);

    // Helpers on native paths.
    static QString join(const QString &folder, const QString &name);
    static QString parentOf(const QString &path); // empty at a root
    static bool isRoot(const QString &path);
    // Whether two paths name the same place, letter case counting only where
    // the file system counts it.
    static bool samePath(const QString &a, const QString &b);
};
