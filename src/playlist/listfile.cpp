// Play-list files: one record per entry, each the entry's path followed by a
// single carriage return, in the 8-bit code page. No header, count or line feed.

#include "codepage.h"
#include "getname.h"
#include "module1.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Module1 {

QString listFilter()
{
    return QStringLiteral("Dorabel的列表(*.drb)|*.drb");
}

QByteArray listFileBytes(const QStringList &entries)
{
    QString body;
    for (const QString &entry : entries) {
        body += entry;
        body += QLatin1Char('\r');
    }
    return codepage::encode(body);
}

QStringList parseListFile(const QByteArray &bytes)
{
    const QString text = codepage::decode(bytes);
    QStringList entries;
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(QLatin1Char('\r'), start);
        // Text after the last carriage return is no entry.
        if (cr < 0 || entries.size() >= maxEntries)
            break;
        entries.append(text.mid(start, cr - start));
        start = cr + 1;
    }
    return entries;
}

void saveList()
{
    CommonDialog *dialog = links().dialog;
    if (!dialog)
        return;
    const QByteArray bytes = listFileBytes(listfiles);
    dialog->Flags = 18;
    dialog->Filter = listFilter();
    dialog->FileName = links().listName ? links().listName() : QString();
    // Cancelled: the offered name may be a file in the current folder, which
    // must not be touched unasked.
    if (!dialog->ShowSave())
        return;

    // Written beside the old file and swapped in only once complete, so a
    // failed write leaves the old list as it was.
    const QString name = dialog->FileName;
    QSaveFile file(QDir::fromNativeSeparators(name));
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        file.cancelWriting();
        messagebox::show(QStringLiteral("无法保存列表文件:") + name, messagebox::Critical,
                         QStringLiteral("提示"), links().window);
    }
}

void openList()
{
    CommonDialog *dialog = links().dialog;
    if (!dialog)
        return;
    dialog->Filter = listFilter();
    // On cancel FileName keeps the earlier choice, which is read again.
    dialog->ShowOpen();
    if (dialog->FileName.isEmpty())
        return;

    QFile file(QDir::fromNativeSeparators(dialog->FileName));
    // A missing or unreadable file changes nothing.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    file.close();

    haslist = false;
    const QStringList entries = parseListFile(bytes);
    for (const QString &entry : entries)
        addfile(entry);
    // One rebuild for the whole file leaves the same end state as one per entry.
    if (!entries.isEmpty())
        refreshview(QStringLiteral("List"));
}

} // namespace Module1
