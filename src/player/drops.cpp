#include "drops.h"

#include "platform/filesystem.h"
#include "platform/filesystemwait.h"
#include "platform/messagebox.h"
#include "platform/nativename.h"
#include "player/frmmain.h"
#include "player/mediaplayer.h"
#include "playlist/getname.h"
#include "playlist/module1.h"

#include <QCollator>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>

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

// MP3+G: a .cdg dropped by itself plays with the sound file beside it (in a
// dropped folder the sound file is there and brings its graphics), and a
// .zip dropped by itself plays the pair inside it.
bool isGraphics(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("cdg"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

bool isListFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("drb"), Qt::CaseInsensitive) == 0;
}

// A file URL's path as the bytes the file manager named, so a name that is
// not UTF-8 reaches the file again; toLocalFile() would make it "\uFFFD".
QString localPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return QDir::toNativeSeparators(nativename::fromBytes(bytes));
}

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        const QString path = localPath(url);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// What the worker has found so far; the window takes what is there when
// the time is up.
struct Reading {
    std::mutex m;
    QStringList media;
    qsizetype done = 0; // paths read whole
    bool givenUp = false;
};

void readPaths(const QStringList &paths, Reading &reading)
{
    fs::FileSystem &fileSystem = fs::FileSystem::current();
    for (const QString &path : paths) {
        QStringList found;
        switch (fileSystem.kind(path)) {
        case fs::FileSystem::Kind::File:
            if (isMedia(path) || isGraphics(path))
                found << path;
            break;
        case fs::FileSystem::Kind::Folder:
            // Only what lies directly inside, in name order; devices and
            // FIFOs are no files here.
            if (const std::optional<fs::Listing> listing = fileSystem.list(path)) {
                QStringList files = listing->files;
                QCollator order;
                order.setCaseSensitivity(Qt::CaseInsensitive);
                std::sort(files.begin(), files.end(), [&](const QString &a, const QString &b) {
                    return order.compare(fs::display(a), fs::display(b)) < 0;
                });
                for (const QString &name : std::as_const(files)) {
                    const QString file = fs::join(path, name);
                    if (isMedia(name) && fileSystem.kind(file) == fs::FileSystem::Kind::File)
                        found << file;
                }
            }
            break;
        case fs::FileSystem::Kind::Missing:
        case fs::FileSystem::Kind::Other:
            break;
        }
        const std::lock_guard lock(reading.m);
        if (reading.givenUp)
            return;
        reading.media << found;
        ++reading.done;
    }
}

} // namespace

Dropped read(const QMimeData *data)
{
    Dropped dropped;
    const QStringList paths = localPaths(data);
    if (paths.isEmpty())
        return dropped;
    // A list file dropped alone is read as a list, which says itself when
    // it cannot be read.
    if (paths.size() == 1 && isListFile(paths.first())) {
        auto kind = std::make_shared<fs::FileSystem::Kind>(fs::FileSystem::Kind::Missing);
        const QString path = paths.first();
        if (!fs::runWithin(path, fs::folderLimitMs,
                           [path, kind](const fs::Claim &) {
                               *kind = fs::FileSystem::current().kind(path);
                           }) ||
            *kind == fs::FileSystem::Kind::File) {
            dropped.listFile = path;
            return dropped;
        }
    }
    // One time limit for the whole drop, however many items it holds: those
    // read by then are added.
    auto reading = std::make_shared<Reading>();
    const bool ended =
        fs::runWithin(paths.join(QLatin1Char('\n')), fs::folderLimitMs,
                      [paths, reading](const fs::Claim &) { readPaths(paths, *reading); });
    const std::lock_guard lock(reading->m);
    reading->givenUp = true;
    dropped.media = reading->media;
    if (!ended && reading->done < paths.size())
        dropped.unanswered = paths.at(reading->done);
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
    if (!dropped.unanswered.isEmpty()) {
        messagebox::show(QStringLiteral("无法读取:") + fs::display(dropped.unanswered) +
                             QStringLiteral("\n驱动器未就绪、没有权限或文件已不存在。"),
                         messagebox::Critical, QStringLiteral("提示"), main);
    }
    if (dropped.media.isEmpty())
        return;
    using namespace Module1;
    qsizetype added = 0;
    for (const QString &path : dropped.media) {
        if (haslist && listfiles.size() >= maxEntries)
            break;
        addfile(path);
        ++added;
    }
    // Appended: the song of the moment plays on. Only a player without a
    // file gets the list's first entry, as the list's own commands give it.
    if (main->MediaPlayer1->FileName().isEmpty())
        refreshview(QStringLiteral("List"));
    else
        refreshrows();
    event->acceptProposedAction();
    if (added < dropped.media.size()) {
        messagebox::show(QStringLiteral("列表最多%1项，有%2个文件未加入。")
                             .arg(maxEntries)
                             .arg(dropped.media.size() - added),
                         messagebox::Exclamation, QStringLiteral("提示"), main);
    }
}

} // namespace drops
