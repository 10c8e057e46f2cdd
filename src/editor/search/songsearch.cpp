#include "songsearch.h"

#include "namematch.h"
#include "wildcard.h"

#include "platform/nativename.h"
#include "platform/treeread.h"

#include <QElapsedTimer>

#include <optional>

namespace search {

// One walk. It lives on the stack of the walk's first call and owns what the
// walk needs after events have run, since the view and the SongSearch may be
// gone by then.
struct SongSearch::Walk {
    Walk(std::shared_ptr<bool> alive, SearchView *view, std::u32string_view pattern, int interval)
        : alive(std::move(alive)), view(view), matcher(pattern), interval(interval)
    {
        clock.start();
    }

    std::shared_ptr<bool> alive;
    SearchView *view;
    NameMatcher matcher;
    int interval;
    QElapsedTimer clock;
    bool eventsYet = false;
    int sinceCheck = 0;           // the clock is read every eighth step only
    bool owed = false;            // events fell due while folders were read ahead
    fs::TreeRead *tree = nullptr; // the walk's folder reads

    // Nothing shows before events run, so what the walk would set for every
    // file is handed to the view only then, latest value only: the file last
    // looked at (panels 1 and 2), and the folder of the last match (the file
    // list, whose filling is the dearest step of all).
    // Names stay bytes until one is shown.
    const QString *lastFolder = nullptr; // of a folder on the walk's way
    QByteArrayView lastName;             // in that folder's listing
    QString lastPath;                    // when that listing is gone
    std::optional<Folder> due;

    void handOver()
    {
        if (due) {
            view->setFilePath(due->Path);
            view->setFileName(due->Name);
            due.reset();
        }
        if (lastFolder || !lastPath.isNull()) {
            view->setPanel(2, fs::display(lastFolder ? lastFilePath() : lastPath));
            view->setPanel(1, SongSearch::busyText);
            lastFolder = nullptr;
            lastPath = QString();
        }
    }

    QString lastFilePath() const { return fs::join(*lastFolder, nativename::fromBytes(lastName)); }
};

namespace {

bool timeForEvents(auto &w, bool afterFile)
{
    if (w.interval == 0)
        return afterFile;
    if (!w.eventsYet)
        return true;
    if (++w.sinceCheck < 8)
        return false;
    w.sinceCheck = 0;
    return w.clock.hasExpired(w.interval);
}

// Lets events run when it is time to; false when the search has died.
bool events(auto &w, bool afterFile)
{
    if (!w.owed && !timeForEvents(w, afterFile))
        return true;
    // Folders read ahead were read before these events: they run once the
    // walk has been given all of them.
    if (w.tree && w.tree->holding()) {
        w.owed = true;
        w.tree->stopAhead();
        return true;
    }
    w.owed = false;
    w.handOver();
    w.view->processEvents();
    // Only the walk's own objects may be touched until this has been checked.
    if (!*w.alive)
        return false;
    w.eventsYet = true;
    w.clock.restart();
    return true;
}

} // namespace

SongSearch::SongSearch(SearchView &view) : m_view(view), m_alive(std::make_shared<bool>(true)) {}

SongSearch::~SongSearch()
{
    stop();
}

void SongSearch::stop()
{
    *m_alive = false;
    m_alive = std::make_shared<bool>(true);
}

QString SongSearch::patternA(const QString &keyword)
{
    return QStringLiteral("*.") + keyword;
}

QString SongSearch::patternB(const QString &keyword)
{
    return u'*' + keyword + QStringLiteral("*.*");
}

void SongSearch::CmdSearch()
{
    const QString keyword = m_view.keyword();
    const QString a = patternA(keyword), b = patternB(keyword);
    if (!searchfso)
        searchfso = std::make_unique<FileSystemObject>();
    searchroot = searchfso->GetFolder(m_view.dirPath());
    // Both walks start here even if a search run from inside the first walk
    // sets searchroot elsewhere.
    const Folder root = searchroot;
    if (!run(root, a) || !run(root, b))
        return; // this object is gone or stopped: touch nothing
    m_view.setPanel(3, QStringLiteral("已搜索到") + QString::number(m_view.fileCount()) +
                           QStringLiteral("个文件"));
    m_view.setPanel(2, fs::display(m_view.dirPath()));
    m_view.setPanel(1, readyText);
}

void SongSearch::findfile(const Folder &folder, const QString &pattern)
{
    run(folder, pattern);
}

bool SongSearch::run(const Folder &folder, const QString &pattern)
{
    std::u32string upper;
    wildcard::uppercodepoints(pattern, upper);
    Walk w(m_alive, &m_view, upper, m_interval);
    // Copy of the root: the caller's object may be reassigned during events.
    const Folder root = folder;
    if (!walk(w, root))
        return false;
    w.handOver();
    return true;
}

// Static, and reached only through w after events may have run: the
// SongSearch may be gone by then.
bool SongSearch::walk(Walk &w, const Folder &folder)
{
    fs::TreeRead tree({folder.Path, folder.Name}, w.interval == 0);
    w.tree = &tree;
    fs::TreeRead::Entry here;
    // Each folder once per walk, so links back up the tree end (the reads
    // leave out folders reached again); a folder that cannot be read is one
    // without files and goes by.
    while (tree.next(here)) {
        // A read that did not answer at once let timers run: the search may
        // be gone.
        if (!*w.alive)
            return false;
        if (!events(w, false))
            return false;
        if (!here.listing)
            continue;
        bool matchedHere = false;
        for (const int at : here.listing->files) {
            w.lastFolder = &here.folder.path;
            w.lastName = here.listing->name(at);
            if (w.matcher.matches(w.lastName) && !(matchedHere && w.due)) {
                w.due = Folder{here.folder.path, here.folder.name};
                matchedHere = true;
            }
            if (!events(w, true))
                return false;
        }
        // Outside this loop lastFolder is null: the listing lastName points
        // into is replaced by the next read.
        if (w.lastFolder) {
            w.lastPath = w.lastFilePath();
            w.lastFolder = nullptr;
        }
    }
    // Events owed are let run before the walk ends, as they would have been.
    w.tree = nullptr;
    return !w.owed || events(w, false);
}

} // namespace search
