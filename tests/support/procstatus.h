#pragma once

#include <QByteArray>
#include <QFile>

// A number from this process's /proc/self/status ("Threads:", "VmRSS:" in
// KiB, ...); 0 where there is none.
inline qint64 procStatus(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
