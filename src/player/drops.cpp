#include "drops.h"

#include "player/frmmain.h"
#include "playlist/getname.h"
#include "playlist/module1.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMimeData>
#include <QUrl>

namespace drops {

const QStringList &mediaExtensions()
{
    static const QStringList list = {
        // video, karaoke discs included
        QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("dat"), QStringLiteral("vob"),
        QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("mp4"), QStringLiteral("m4v"),
        QStringLiteral("mov"), QStringLiteral("wmv"), QStringLiteral("asf"), QStringLiteral("rm"),
        QStringLiteral("rmvb"), QStringLiteral("flv"), QStringLiteral("ts"), QStringLiteral("m2ts"),
        QStringLiteral("mts"), QStringLiteral("webm"), QStringLiteral("3gp"), QStringLiteral("ogv"),
        // sound
        QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("wma"), QStringLiteral("flac"),
        QStringLiteral("ogg"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("ape"),
        QStringLiteral("mka"), QStringLiteral("ac3"), QStringLiteral("opus")};
    return list;
}

bool isMedia(const QString &path)
{
    return mediaExtensions().contains(QFileInfo(path).suffix().toLower());
}

namespace {

bool isListFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("drb"), Qt::CaseInsensitive) == 0;
}

// Paths as the file dialog gives them.
QString entryPath(const QFileInfo &info)
{
    return QDir::toNativeSeparators(info.absoluteFilePath());
}

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

Dropped read(const QMimeData *data)
{
    Dropped dropped;
    const QStringList paths = localPaths(data);
    if (paths.size() == 1 && isListFile(paths.first()) && QFileInfo(paths.first()).isFile()) {
        dropped.listFile = QFileInfo(paths.first()).absoluteFilePath();
        return dropped;
    }
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Only what lies directly inside, in name order; devices and
            // FIFOs are no files here.
            const QFileInfoList inside = QDir(path).entryInfoList(
                QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
            for (const QFileInfo &file : inside) {
                if (isMedia(file.fileName()))
                    dropped.media << entryPath(file);
            }
        } else if (info.isFile() && isMedia(path)) {
            dropped.media << entryPath(info);
        }
    }
    return dropped;
}

void dragEnter(QDragEnterEvent *event)
{
    // Folders are only read on the drop; any local file or folder may do.
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

bool openListFile(FrmMain *main, const QString &path)
{
    using namespace Module1;
    // The advance waits while the file is read; nothing read, it runs on.
    const bool advancing = main->Timer1.isActive();
    main->Timer1.stop();
    if (readlist(QDir::toNativeSeparators(path)) != Outcome::Done) {
        if (advancing)
            main->Timer1.start();
        return false;
    }
    // The dialog holds the list's file as it would after choosing it.
    main->CommonDialog1.FileName = QDir::toNativeSeparators(path);
    const QString name = getname(main->CommonDialog1.FileName);
    main->fraList->setTitle(name);
    if (main->setListName)
        main->setListName(name);
    curindex = -1;
    main->Timer1.start();
    return true;
}

void drop(FrmMain *main, QDropEvent *event)
{
    const Dropped dropped = read(event->mimeData());
    if (!dropped.listFile.isEmpty()) {
        if (openListFile(main, dropped.listFile))
            event->acceptProposedAction();
        return;
    }
    if (dropped.media.isEmpty())
        return;
    using namespace Module1;
    for (const QString &path : dropped.media) {
        if (haslist && listfiles.size() >= maxEntries)
            break;
        addfile(path);
    }
    refreshview(QStringLiteral("List"));
    event->acceptProposedAction();
}

} // namespace drops
