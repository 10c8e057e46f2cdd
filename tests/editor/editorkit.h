#pragma once

#include "fakefs.h"

#include <QDir>
#include <QFile>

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
