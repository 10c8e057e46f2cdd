#include "getname.h"

QString getname(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const qsizetype b =
        qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    qsizetype a = path.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name is no extension: "D:\v1.0\song" is "song".
    if (a < 0 || a < b)
        a = path.size();
    return path.mid(b + 1, a - b - 1);
}
