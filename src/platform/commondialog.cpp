/*
 * Shows the open or save dialog and keeps its outcome for the next use. Both entry points meet in
 * show(), which packs the current settings into a Request, gets an answer from the responder or
 * the real dialog, and stores the name and its folder. The start folder is tested while the
 * request is built, so a responder is also given the tested one.
 */
#include "commondialog.h"

#include "filesystem.h"
#include "filesystemwait.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

CommonDialog::CommonDialog(QWidget *parent) : m_parent(parent) {}

QStringList CommonDialog::toNameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, so a last description without a pattern is dropped.
    // "Lists|*.txt;*.*" becomes "Lists (*.txt *)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            // On Windows "*.*" also matches names without a dot.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        result << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    // An empty filter splits into one empty part and makes no pair, so it ends up here and shows
    // every file.
    if (result.isEmpty())
        result << QStringLiteral("(*)");
    return result;
}

bool CommonDialog::ShowOpen()
{
    return show(Kind::Open);
}

bool CommonDialog::ShowSave()
{
    return show(Kind::Save);
}

// The toolkit's dialog looks at its folder's path on the window thread, so it
// only ever starts in a folder that has just answered.
QString CommonDialog::startFolder() const
{
    const QFileInfo offered(QDir::fromNativeSeparators(FileName));
    // A bare name such as "a.txt" has no folder of its own to offer, so the last one chosen is
    // used.
    const QString folder = offered.isAbsolute()      ? offered.absolutePath()
                           : !m_lastFolder.isEmpty() ? m_lastFolder
                                                     : QDir::currentPath();
    // Listed, not just looked up: a share that has gone may still have its
    // folders' status cached.
    const bool answers =
        fs::listWithin(QDir::toNativeSeparators(folder), folderCheckMs).has_value();
    return answers ? folder : QDir::homePath();
}

bool CommonDialog::show(Kind kind)
{
    // Flags are tested by bit: 18 still asks before overwriting, 16 does not. Opening never asks.
    const Request request{kind, FileName, toNameFilters(Filter),
                          kind == Kind::Save && (Flags & OverwritePrompt), startFolder()};
    const std::optional<QString> answer =
        m_responder ? m_responder(request) : runFileDialog(request);
    // Leaving here keeps both FileName and m_lastFolder as they were.
    if (!answer || answer->isEmpty())
        return false;
    FileName = QDir::toNativeSeparators(*answer);
    m_lastFolder = QFileInfo(*answer).absolutePath();
    return true;
}

std::optional<QString> CommonDialog::runFileDialog(const Request &request)
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(request.kind == Kind::Save ? QFileDialog::AcceptSave
                                                    : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == Kind::Save ? QFileDialog::AnyFile
                                                  : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setNameFilters(request.nameFilters);
    const QFileInfo offered(QDir::fromNativeSeparators(request.fileName));
    dialog.setDirectory(request.folder);
    // Only the name without its folder is selected. A full path would take the dialog back to the
    // offered folder even when startFolder() had fallen back to home.
    if (!request.fileName.isEmpty())
        dialog.selectFile(offered.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
