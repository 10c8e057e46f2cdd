// "Open" and "Save" of play-list files; their bytes are in listformat.cpp.

#include "listformat.h"
#include "module1.h"
#include "platform/commondialog.h"
#include "platform/filesystemwait.h"
#include "platform/messagebox.h"
#include "platform/recordfile.h"
#include "storeviews.h"

#include <QDir>

namespace Module1 {

QString listFilter()
{
    return QStringLiteral("Dorabel的列表(*.drb)|*.drb");
}

namespace {

void tell(const QString &prompt, const QString &name)
{
    messagebox::show(prompt + name, messagebox::Critical, QStringLiteral("提示"),
                     views() ? views()->window() : nullptr);
}

} // namespace

Outcome saveList()
{
    CommonDialog *dialog = views() ? views()->dialog() : nullptr;
    if (!dialog)
        return Outcome::Failed;
    const QByteArray bytes = listFileBytes(listfiles);
    dialog->Flags = 18;
    dialog->Filter = listFilter();
    dialog->FileName = views()->listName();
    // Cancelled: the offered name may be a file in the current folder, which
    // must not be touched unasked.
    if (!dialog->ShowSave())
        return Outcome::Cancelled;

    // Written beside the old file and put in its place only once every byte
    // is on storage, off the window thread: a full disk or a share that
    // stops answering leaves the old list as it was.
    const QString name = dialog->FileName;
    if (fs::replaceWithin(QDir::fromNativeSeparators(name), bytes) != 0) {
        tell(QStringLiteral("无法保存列表文件:"), name);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

Outcome openList()
{
    CommonDialog *dialog = views() ? views()->dialog() : nullptr;
    if (!dialog)
        return Outcome::Failed;
    dialog->Filter = listFilter();
    // Cancelled: the name the dialog kept may be anything chosen earlier, a
    // movie included, and the list may hold unsaved edits. Nothing is read.
    if (!dialog->ShowOpen())
        return Outcome::Cancelled;
    return readlist(dialog->FileName);
}

Outcome readlist(const QString &name)
{
    // Only what a list can be: a regular file, up to the last entry the list
    // takes, in records no path comes near; read off the window thread.
    const recordfile::Result read = recordfile::readWithin(
        QDir::fromNativeSeparators(name), {'\r', maxEntries, maxRecordBytes, maxListBytes});
    switch (read.status) {
    case recordfile::Status::Ok:
        break;
    case recordfile::Status::CannotOpen:
    case recordfile::Status::ReadError:
    case recordfile::Status::NoAnswer:
        tell(QStringLiteral("无法读取列表文件:"), name);
        return Outcome::Failed;
    case recordfile::Status::NotRegular:
    case recordfile::Status::RecordTooLong:
    case recordfile::Status::TooLarge:
        tell(QStringLiteral("不是播放列表文件:"), name);
        return Outcome::Failed;
    }
    // No path holds a NUL byte, in the code page or in UTF-8, while movies
    // and other binary files are full of them.
    const QStringList entries =
        read.bytes.contains('\0') ? QStringList() : parseListFile(read.bytes);
    // Empty, without a single carriage return, or binary: the list stays, and
    // so does haslist, or the next add would drop the whole list.
    if (entries.isEmpty()) {
        tell(QStringLiteral("不是播放列表文件:"), name);
        return Outcome::Failed;
    }

    haslist = false;
    for (const QString &entry : entries)
        addfile(entry);
    // One rebuild for the whole file leaves the same end state as one per entry.
    refreshview(QStringLiteral("List"));
    return Outcome::Done;
}

} // namespace Module1
