// The song search while it lets events run: what those events do to the
// file list, to a second search and to the search itself.
#include "fakefs.h"
#include "searchview.h"

#include <QTemporaryDir>

#include <memory>

using search::SongSearch;
using searchtest::make;

class TestSearchEvents : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_fake.reset(); }
    void fileListMovedBetweenMatches();
    void fillOnlyWhatShows();
    void secondSearchInside();
    void destroyedInside();
    void destroyedInsideSecond();
    void stoppedInside();

private:
    QString root() const { return QDir::cleanPath(m_tmp->path()); }
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<FakeFs> m_fake;
    Log m_log;
};

void TestSearchEvents::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_fake = std::make_unique<FakeFs>();
    m_log = Log();
}

// Every match sets the file list again, even in a folder already set, when
// events in between may have moved it.
void TestSearchEvents::fileListMovedBetweenMatches()
{
    make(root(), {"a.mp3", "b.mp3", "c.mp3"});
    Searching r(m_log, "mp3", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    m_log.onEvents = [&] { view.filePath = "(moved)"; };
    s.CmdSearch();
    // The second walk matches nothing and lets events run after every file.
    QCOMPARE(view.filePath, QString("(moved)"));
    QCOMPARE(m_log.filePaths, QStringList(3, root()));

    // A file list moved during the first walk only comes back.
    m_log = Log();
    view.k = "mp3";
    m_log.onEvents = [&] {
        if (m_log.seen.size() <= 2)
            view.filePath = "(moved)";
    };
    s.CmdSearch();
    QCOMPARE(view.filePath, root());
}

// Without events between them, matches only fill the file list for the last
// one: nothing could show the others.
void TestSearchEvents::fillOnlyWhatShows()
{
    make(root(), {"a.mp3", "b.mp3", "c.mp3", "s/d.mp3", "s/e.mp3"});
    Searching r(m_log, "mp3", root(), 3600 * 1000);
    FakeView &view = r.view;
    SongSearch &s = r.s;
    s.CmdSearch();
    QCOMPARE(m_log.filePaths, QStringList({root() + "/s"}));
    QCOMPARE(view.filePath, root() + "/s");
    QCOMPARE(view.fileName, QString("s"));
    QCOMPARE(view.panel[3], QString("已搜索到2个文件"));
    QCOMPARE(view.panel[1], ready);
}

// Another search run from inside the walk's event processing: it runs to
// its end, then the first search goes on over its own starting folder.
void TestSearchEvents::secondSearchInside()
{
    QTemporaryDir other;
    const QString two = QDir::cleanPath(other.path());
    make(root(), {"a.mp3", "s/b.mp3", "s/c.mp3", "s/readme.txt"});
    make(two, {"q/other.wav", "q/more.wav"});
    Searching r(m_log, "mp3", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    bool nested = false;
    QString afterNested[5];
    qsizetype seenBefore = 0, seenAfter = 0;
    m_log.onEvents = [&] {
        if (nested || m_log.seen.size() != 1)
            return;
        nested = true;
        view.dir = two;
        view.k = "wav";
        seenBefore = m_log.seen.size();
        s.CmdSearch();
        seenAfter = m_log.seen.size();
        afterNested[0] = view.filePath;
        for (int i = 1; i <= 3; ++i)
            afterNested[i] = view.panel[i];
        afterNested[4] = s.searchroot.Path;
    };
    s.CmdSearch();
    QVERIFY(nested);
    QCOMPARE(afterNested[0], two + "/q");
    QCOMPARE(afterNested[1], ready);
    QCOMPARE(afterNested[2], two);
    QCOMPARE(afterNested[3], QString("已搜索到2个文件"));
    QCOMPARE(afterNested[4], two);
    QCOMPARE(seenAfter - seenBefore, 4); // two files, two walks

    // The first search looked at all of its own files, twice, and no more.
    const QStringList outer = m_log.seen.mid(0, seenBefore) + m_log.seen.mid(seenAfter);
    QCOMPARE(outer.size(), 8);
    QVERIFY(outer.filter(two).isEmpty());
    QCOMPARE(view.filePath, root() + "/s");
    QCOMPARE(view.panel[1], ready);
    QCOMPARE(view.panel[2], two); // the folder list as it now is
    QCOMPARE(view.panel[3], QString("已搜索到3个文件"));
}

// Closing the editor from inside the walk destroys the search and its view;
// the walk must end without touching either (run under AddressSanitizer).
void TestSearchEvents::destroyedInside()
{
    make(root(), {"a.mp3", "b.mp3", "s/c.mp3", "s/d.mp3", "s/t/e.mp3"});
    for (int when : {1, 3, 5, 7, 10}) {
        m_log = Log();
        auto *r = new Searching(m_log, "mp3", root());
        m_log.onEvents = [&] {
            if (m_log.seen.size() == when)
                delete r;
        };
        r->s.CmdSearch();
        QVERIFY(m_log.viewGone);
        QCOMPARE(m_log.seen.size(), when);
    }
}

// Closed while a second search runs inside the first: both walks end.
void TestSearchEvents::destroyedInsideSecond()
{
    make(root(), {"a.mp3", "b.mp3", "s/c.mp3"});
    auto *r = new Searching(m_log, "mp3", root());
    int depth = 0;
    m_log.onEvents = [&] {
        if (m_log.seen.size() == 1) {
            ++depth;
            r->s.CmdSearch(); // returns after the close below
            --depth;
        } else if (m_log.seen.size() == 3) {
            QCOMPARE(depth, 1);
            delete r;
        }
    };
    r->s.CmdSearch();
    QVERIFY(m_log.viewGone);
    QCOMPARE(m_log.seen.size(), 3);
}

void TestSearchEvents::stoppedInside()
{
    make(root(), {"a.mp3", "s/c.mp3", "s/d.mp3"});
    Searching r(m_log, "mp3", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    m_log.onEvents = [&] {
        if (m_log.seen.size() == 2)
            s.stop();
    };
    s.CmdSearch();
    QCOMPARE(m_log.seen.size(), 2);
    QCOMPARE(view.panel[1], busy);
    QCOMPARE(view.panel[3], QString());

    // Later searches run in full.
    m_log = Log();
    s.CmdSearch();
    QCOMPARE(m_log.seen.size(), 6);
    QCOMPARE(view.panel[1], ready);
    QCOMPARE(view.filePath, root() + "/s");
}

QTEST_GUILESS_MAIN(TestSearchEvents)
#include "tst_searchevents.moc"
