#include "module1.h"

#include "getname.h"
#include "listview.h"
#include "platform/commondialog.h"
#include "player/mediaplayer.h"
#include "playlistmodel.h"

#include <QDir>

namespace Module1 {

QStringList listfiles;
bool haslist = false;
qint16 curindex = 0;

// Play-list files, in listfile.cpp.
Outcome saveList();
Outcome openList();

namespace {
Outcome outcome = Outcome::Done;
// The name last chosen in the single-file dialog.
QString singlefile;
} // namespace

Outcome lastoutcome()
{
    return outcome;
}

Links &links()
{
    static Links l;
    return l;
}

void reset()
{
    listfiles.clear();
    haslist = false;
    curindex = 0;
    outcome = Outcome::Done;
    singlefile.clear();
    links() = Links();
}

void addfile(const QString &path)
{
    if (haslist) {
        if (listfiles.size() >= maxEntries)
            return;
        listfiles.append(path);
    } else {
        listfiles = QStringList{path};
        haslist = true;
    }
}

namespace {

void touchEditor()
{
    if (links().editorList)
        links().editorList();
}

void clearViews()
{
    touchEditor();
    if (links().rows)
        links().rows->clear();
}

void removeSelected()
{
    if (listfiles.size() - 1 != 0) {
        ListView *list = links().editorList ? links().editorList() : nullptr;
        const int k = list ? list->listIndex() : -1;
        if (k < 0 || k >= listfiles.size())
            return;
        listfiles.removeAt(k);
        refreshview(QStringLiteral("List"));
    } else {
        listfiles[0] = QString();
        clearViews();
        haslist = false;
    }
}

void clearList()
{
    haslist = false;
    listfiles = QStringList{QString()};
    clearViews();
}

} // namespace

void refreshview(const QString &word)
{
    if (word != QLatin1String("List"))
        return;
    touchEditor();
    if (links().rows) {
        QStringList names;
        names.reserve(listfiles.size());
        for (const QString &path : std::as_const(listfiles))
            names.append(getname(path));
        links().rows->setRows(names);
    }
    if (links().player && !listfiles.isEmpty())
        links().player->setFileName(listfiles.constFirst());
}

void openfile()
{
    CommonDialog *dialog = links().dialog;
    if (!dialog) {
        outcome = Outcome::Failed;
        return;
    }
    dialog->Filter = QStringLiteral("所有文件|*.*");
    if (dialog->ShowOpen()) {
        singlefile = dialog->FileName;
    } else if (singlefile.isEmpty() || dialog->FileName != singlefile) {
        // The name the dialog kept is nothing, a list or a save name: not
        // something the user asked to play.
        outcome = Outcome::Cancelled;
        return;
    }
    // haslist stays as it was: a later add appends to this one-file list or
    // replaces it accordingly.
    listfiles = QStringList{dialog->FileName};
    if (links().player)
        links().player->setFileName(dialog->FileName);
    outcome = Outcome::Done;
}

QString getpath()
{
    const QString folder = links().folderPath ? links().folderPath() : QString();
    const QString name = links().fileName ? links().fileName() : QString();
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

void listcmd(const QString &word)
{
    if (word == QLatin1String("Remove"))
        removeSelected();
    else if (word == QLatin1String("Clear"))
        clearList();
    else if (word == QLatin1String("Save"))
        outcome = saveList();
    else if (word == QLatin1String("Open"))
        outcome = openList();
}

} // namespace Module1
