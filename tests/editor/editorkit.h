#pragma once

#include "editor/folderaccess.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

// The real file system, except for what a test arranges: folders that cannot
// be read (we run as root, so permissions stop nothing), folders that exist
// only here, and extra drives.
class FakeFolders : public FolderAccess {
public:
    QSet<QString> unreadable;
    // Read once, then gone: as if removed right after the first look.
    QSet<QString> goneAfterFirstRead;
    QHash<QString, Listing> virtualFolders;
    QList<Drive> extraDrives;
    QStringList listed; // every path asked for, in order

    QList<Drive> drives() override { return FolderAccess::drives() + extraDrives; }

    std::optional<Listing> list(const QString &path) override
    {
        const bool readBefore = listed.contains(path);
        listed << path;
        if (unreadable.contains(path) || (readBefore && goneAfterFirstRead.contains(path)))
            return std::nullopt;
        if (virtualFolders.contains(path))
            return virtualFolders.value(path);
        return FolderAccess::list(path);
    }
};

// Installs a FakeFolders for the life of the object.
struct FakeFoldersInstalled {
    FakeFolders folders;
    FakeFoldersInstalled() { FolderAccess::setCurrent(&folders); }
    ~FakeFoldersInstalled() { FolderAccess::setCurrent(nullptr); }
};

// Makes folders and empty files below root; "a/b/" is a folder, "a/b/c" a file.
inline bool makeTree(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

inline QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
