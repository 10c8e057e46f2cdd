#include "songsearch.h"

#include "wildcard.h"

#include <QElapsedTimer>

#include <set>

namespace search {

// One walk. It lives on the stack of the walk's first call and owns what the
// walk needs after events have run, since the view and the SongSearch may be
// gone by then.
struct SongSearch::Walk {
    Walk(std::shared_ptr<bool> alive, SearchView *view, std::u32string_view pattern, int interval)
        : alive(std::move(alive)), view(view), pattern(pattern), interval(interval)
    {
        clock.start();
    }

    std::shared_ptr<bool> alive;
    SearchView *view;
    wildcard::Pattern pattern;
    int interval;
    QElapsedTimer clock;
    bool eventsYet = false;
    std::u32string name; // the upper-cased name under test, reused
    std::set<Listing::Id> visited;

    // The file last looked at, for panels 1 and 2. The bar only repaints when
    // events run, so the texts are handed over then.
    QString lastFolder, lastName;
    bool panelsDue = false;

    // The file list's folder as this walk last set it; an event may move it.
    QString shownFolder;
    bool shownValid = false;
};

namespace {

// Lets events run when it is time to; false when the search has died.
bool events(auto &w, bool afterFile)
{
    if (w.interval == 0 ? !afterFile : (w.eventsYet && !w.clock.hasExpired(w.interval)))
        return true;
    if (w.panelsDue) {
        w.panelsDue = false;
        const QString folder =
            w.lastFolder.endsWith(QLatin1Char('/')) ? w.lastFolder : w.lastFolder + u'/';
        w.view->setPanel(2, folder + w.lastName);
        w.view->setPanel(1, SongSearch::busyText);
    }
    w.view->processEvents();
    // Only the walk's own objects may be touched until this has been checked.
    if (!*w.alive)
        return false;
    w.eventsYet = true;
    w.shownValid = false;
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
    searchroot = searchfso->GetFolder(m_view.dirPath(), m_view.dirNativePath());
    // Both walks start here even if a search run from inside the first walk
    // sets searchroot elsewhere.
    const Folder root = searchroot;
    if (!run(root, a) || !run(root, b))
        return; // this object is gone or stopped: touch nothing
    m_view.setPanel(3, QStringLiteral("已搜索到") + QString::number(m_view.fileCount()) +
                           QStringLiteral("个文件"));
    m_view.setPanel(2, m_view.dirPath());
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
    return walk(w, root);
}

// Static, and reached only through w after events may have run: the
// SongSearch may be gone by then.
bool SongSearch::walk(Walk &w, const Folder &folder)
{
    const Listing here = folder.read();
    // Each folder once per walk, so links back up the tree end; a folder that
    // cannot be read is one without files and goes by.
    if (here.readable && !w.visited.insert(here.id).second)
        return true;
    if (!events(w, false))
        return false;
    for (const File &file : here.Files) {
        w.lastFolder = folder.Path;
        w.lastName = file.Name;
        w.panelsDue = true;
        wildcard::uppercodepoints(file.Name, w.name);
        if (w.pattern.matches(w.name) && !(w.shownValid && w.shownFolder == folder.Path)) {
            // Setting the same folder again before any event could have moved
            // the file list would only repeat the work of filling it.
            w.view->setFilePath(folder.Path, folder.nativePath);
            w.view->setFileName(folder.Name);
            w.shownFolder = folder.Path;
            w.shownValid = true;
        }
        if (!events(w, true))
            return false;
    }
    for (const Folder &sub : here.SubFolders) {
        if (!walk(w, sub))
            return false;
    }
    return true;
}

} // namespace search
