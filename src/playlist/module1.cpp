/*
 * Keeps the play list and carries out the commands on it. Commands change listfiles first and then
 * push the result through the installed StoreViews to the shared row model and, in refreshview, to
 * the player. haslist decides whether the next addfile appends or starts over, so code that
 * empties the list must also set it to false. Without installed views the list still works, but
 * nothing is shown.
 */
#include "module1.h"

#include "getname.h"
#include "listview.h"
#include "platform/commondialog.h"
#include "platform/filesystem.h"
#include "playlistmodel.h"
#include "storeviews.h"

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

namespace {
StoreViews *installed = nullptr;
} // namespace

void install(StoreViews *views)
{
    installed = views;
}

StoreViews *views()
{
    return installed;
}

void reset()
{
    listfiles.clear();
    haslist = false;
    curindex = 0;
    outcome = Outcome::Done;
    singlefile.clear();
    installed = nullptr;
}

void addfile(const QString &path)
{
    if (haslist) {
        // At the limit the path is dropped silently. The views are not touched here, so a caller
        // can add many entries and refresh once.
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
    if (installed)
        installed->editorList();
}

PlaylistModel *rows()
{
    return installed ? installed->rows() : nullptr;
}

void clearViews()
{
    touchEditor();
    if (PlaylistModel *model = rows())
        model->clear();
}

void removeSelected()
{
    // A list of one entry is blanked whether or not a row is selected. With three entries and row
    // 1 selected, entries 0 and 2 remain and entry 0 goes to the player. An unsized list takes
    // this branch too and stops at the range check.
    if (listfiles.size() - 1 != 0) {
        ListView *list = installed ? installed->editorList() : nullptr;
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
    // The blank element stands for the empty list; with haslist false the next addfile replaces it
    // instead of appending after it.
    listfiles = QStringList{QString()};
    clearViews();
}

} // namespace

void refreshview(const QString &word)
{
    if (word != QLatin1String("List"))
        return;
    refreshrows();
    if (installed && !listfiles.isEmpty())
        installed->setPlayerFile(listfiles.constFirst());
}

void refreshrows()
{
    touchEditor();
    if (PlaylistModel *model = rows()) {
        // The entries keep the names' bytes; the rows show their text.
        QStringList names;
        names.reserve(listfiles.size());
        for (const QString &path : std::as_const(listfiles))
            names.append(fs::display(getname(path)));
        model->setRows(names);
    }
}

void openfile()
{
    CommonDialog *dialog = installed ? installed->dialog() : nullptr;
    if (!dialog) {
        outcome = Outcome::Failed;
        return;
    }
    dialog->Filter = QStringLiteral("所有文件|*.*");
    if (dialog->ShowOpen()) {
        // Remembered so that a later cancel can be told apart: it goes on only if the dialog still
        // holds this very name.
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
    installed->setPlayerFile(dialog->FileName);
    outcome = Outcome::Done;
}

QString getpath()
{
    const QString folder = installed ? installed->folderPath() : QString();
    const QString name = installed ? installed->fileName() : QString();
    return fs::join(folder, name);
}

void listcmd(const QString &word)
{
    // "Remove" and "Clear" leave outcome as it was, and an unknown word does nothing.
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
