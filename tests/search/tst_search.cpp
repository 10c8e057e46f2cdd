#include "editor/search/songsearch.h"
#include "fakefs.h"
#include "platform/nativename.h"

#include "rawtree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using search::SearchView;
using search::SongSearch;

namespace {

const QString busy = QStringLiteral("请稍候,正在搜索...");
const QString ready = QStringLiteral("就绪");
const QString start = QStringLiteral("(start)");

// What happened, kept apart from the view so that it outlives it.
struct Log {
    QStringList seen;      // panel 2 each time events ran
    QStringList state;     // panel 1 each time events ran
    QStringList filePaths; // every folder the file list was set to
    std::function<void()> onEvents;
    bool viewGone = false;
};

class FakeView : public SearchView {
public:
    explicit FakeView(Log &log) : log(&log) {}
    ~FakeView() override { log->viewGone = true; }

    QString k, dir;
    QString filePath = start, fileName;
    QString panel[4];

    QString keyword() override { return k; }
    QString dirPath() override { return dir; }
    void setFilePath(const QString &path) override
    {
        filePath = path;
        log->filePaths << path;
    }
    void setFileName(const QString &name) override { fileName = name; }
    int fileCount() override
    {
        return int(QDir(filePath).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
    }
    void setPanel(int i, const QString &text) override
    {
        QVERIFY(i >= 1 && i <= 3);
        panel[i] = text;
    }
    void processEvents() override
    {
        Log *l = log;
        l->seen << panel[2];
        l->state << panel[1];
        if (l->onEvents)
            l->onEvents(); // may destroy this view: nothing after it
    }

    Log *log;
};

// Files (and folders, ending in "/") below root.
void make(const QString &root, const QStringList &paths)
{
    for (const QString &p : paths) {
        const QString full = root + "/" + p;
        if (p.endsWith('/')) {
            QVERIFY(QDir().mkpath(full));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(full).path()));
            QFile f(full);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
}

QStringList filesBelow(const QString &root, const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths) {
        if (!p.endsWith('/'))
            out << root + "/" + p;
    }
    out.sort();
    return out;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_fake.reset(); }
    void lastMatch_data();
    void lastMatch();
    void panelsAtEnd();
    void depthFirstFilesFirst();
    void unreadableFolder();
    void folderGoneMidWalk();
    void linkLoop();
    void rawNames();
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

void TestSearch::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_fake = std::make_unique<FakeFs>();
    m_log = Log();
}

void TestSearch::lastMatch_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("folder"); // below root; "." the root, start: never set

    QTest::newRow("second walk wins") << QStringList{"a/song.mp3", "b/mp3 live.avi"} << "mp3"
                                      << "b";
    QTest::newRow("first walk when second finds none")
        << QStringList{"a/song.mp3", "b/x.txt"} << "mp3"
        << "a";
    QTest::newRow("no match leaves the list") << QStringList{"a/x.txt", "y.avi"} << "mp3" << start;
    QTest::newRow("files before subfolders") << QStringList{"s1/y.mp3", "s1/s2/z.mp3"} << "mp3"
                                             << "s1/s2";
    QTest::newRow("root itself") << QStringList{"x.MP3", "s/readme.txt"} << "mp3"
                                 << ".";
    QTest::newRow("月亮湾") << QStringList{"歌/月亮湾.mpg", "其他/月亮"} << "月亮"
                            << "歌";
    // Hidden entries are left out of the walk as out of the browsing lists.
    QTest::newRow("only in hidden entries")
        << QStringList{".hidden/song.mp3", ".hidden/deeper/b.mp3", ".song.mp3", "a/x.txt"} << "mp3"
        << start;
    QTest::newRow("月亮 without dot") << QStringList{"月亮", "x/月亮"} << "月亮" << start;
    QTest::newRow("empty keyword") << QStringList{"a/noext", "b/x."} << ""
                                   << "b";
    QTest::newRow("wildcards in keyword")
        << QStringList{"a/track 7.avi", "b/track x.avi"} << "track #"
        << "a";
}

void TestSearch::lastMatch()
{
    QFETCH(QStringList, files);
    QFETCH(QString, keyword);
    QFETCH(QString, folder);
    make(root(), files);
    FakeView view(m_log);
    view.k = keyword;
    view.dir = root();
    SongSearch s(view);
    s.CmdSearch();
    if (folder == start) {
        QCOMPARE(view.filePath, start);
        QVERIFY(m_log.filePaths.isEmpty());
    } else {
        const QString expected = QDir::cleanPath(root() + "/" + folder);
        QCOMPARE(view.filePath, expected);
        QCOMPARE(nativename::toBytes(view.filePath), QFile::encodeName(expected));
        QCOMPARE(view.fileName, QFileInfo(expected).fileName());
    }
    QCOMPARE(view.panel[1], ready);
    QCOMPARE(s.searchroot.Path, root());
}

void TestSearch::panelsAtEnd()
{
    make(root(), {"a/song.mp3", "a/b.mp3", "a/c.txt", "d/e.avi", "d/f.avi"});
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
    s.CmdSearch();
    QCOMPARE(view.panel[3], QString("已搜索到3个文件"));
    QCOMPARE(view.panel[2], root());
    QCOMPARE(view.panel[1], ready);
    // The last file looked at was not the starting folder.
    QVERIFY(m_log.seen.last().startsWith(root() + "/"));

    // No match: the count is of whatever the file list showed before.
    view.k = "晴天";
    view.filePath = root() + "/d";
    view.dir = root() + "/";
    s.CmdSearch();
    QCOMPARE(view.filePath, root() + "/d");
    QCOMPARE(view.panel[3], QString("已搜索到2个文件"));
    QCOMPARE(view.panel[2], root() + "/");
    QCOMPARE(view.panel[1], ready);
}

// With events after every file, panel 2 shows each file looked at: every
// file once per walk, each folder's files before its subfolders, and each
// subtree as one run.
void TestSearch::depthFirstFilesFirst()
{
    const QStringList files{"r1.mp3",      "r2.avi",     "a/a1.mp3",    "a/a2.mp3",
                            "a/x/ax1.avi", "a/y/ay1",    "a/y/z/z.mp3", "b/b1.mp3",
                            "b/b2.mpg",    "b/c/c1.vob", "e/",          "f/g/h/deep.dat"};
    make(root(), files);
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
    s.CmdSearch();

    const QStringList all = filesBelow(root(), files);
    QCOMPARE(m_log.seen.size(), 2 * all.size());
    QVERIFY(m_log.state.count(busy) == m_log.state.size());
    const QStringList walks[2] = {m_log.seen.mid(0, all.size()), m_log.seen.mid(all.size())};
    const QStringList folders{root(),          root() + "/a",     root() + "/a/x",
                              root() + "/a/y", root() + "/a/y/z", root() + "/b",
                              root() + "/b/c", root() + "/f"};
    for (const QStringList &walk : walks) {
        QCOMPARE(sorted(walk), all);
        for (const QString &folder : folders) {
            qsizetype first = -1, last = -1, lastOwn = -1, firstDeeper = -1;
            for (qsizetype i = 0; i < walk.size(); ++i) {
                if (!walk[i].startsWith(folder + "/"))
                    continue;
                if (first < 0)
                    first = i;
                last = i;
                if (walk[i].indexOf('/', folder.size() + 1) < 0)
                    lastOwn = i;
                else if (firstDeeper < 0)
                    firstDeeper = i;
            }
            QVERIFY2(last - first + 1 == std::count_if(all.begin(), all.end(),
                                                       [&](const QString &p) {
                                                           return p.startsWith(folder + "/");
                                                       }),
                     qPrintable(folder + " is not walked in one run"));
            if (lastOwn >= 0 && firstDeeper >= 0)
                QVERIFY2(lastOwn < firstDeeper, qPrintable(folder + ": subfolder before a file"));
        }
    }
    // The file list ends on the folder of the first walk's last match.
    QString lastMatch;
    for (const QString &p : walks[0]) {
        if (p.endsWith(".mp3"))
            lastMatch = QFileInfo(p).path();
    }
    QCOMPARE(view.filePath, lastMatch);
}

// We run as root, where permissions stop nothing: the fake file system
// makes "bad" unreadable.
void TestSearch::unreadableFolder()
{
    make(root(), {"bad/song.mp3", "bad/deeper/x.mp3", "good/song.mp3", "zz.txt"});
    m_fake->makeUnreadable(root() + "/bad");
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
    s.CmdSearch();
    QCOMPARE(view.filePath, root() + "/good");
    QCOMPARE(m_log.seen.filter("/bad/"), QStringList());
    QCOMPARE(m_log.seen.size(), 4);
    QCOMPARE(view.panel[1], ready);

    // The starting folder itself.
    m_fake->makeUnreadable(root());
    m_log = Log();
    view.filePath = start;
    s.CmdSearch();
    QCOMPARE(m_log.seen.size(), 0);
    QCOMPARE(view.filePath, start);
    QCOMPARE(view.panel[3], QString("已搜索到0个文件"));
    QCOMPARE(view.panel[1], ready);

    // A starting folder that does not exist.
    view.dir = root() + "/missing";
    s.CmdSearch();
    QCOMPARE(view.panel[1], ready);
    QCOMPARE(view.panel[2], root() + "/missing");
}

// A folder and a file removed while the walk lets events run.
void TestSearch::folderGoneMidWalk()
{
    make(root(), {"a.mp3", "b.mp3", "z/song.mp3", "z/deep/x.mp3"});
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    m_log.onEvents = [&] {
        if (m_log.seen.size() == 1) {
            QVERIFY(QDir(root() + "/z").removeRecursively());
            const QString other = m_log.seen[0].endsWith("/a.mp3") ? "/b.mp3" : "/a.mp3";
            QVERIFY(QFile::remove(root() + other));
        }
    };
    SongSearch s(view);
    s.setEventInterval(0);
    s.CmdSearch();
    QCOMPARE(m_log.seen.filter("/z/"), QStringList());
    QCOMPARE(view.filePath, root());
    QCOMPARE(view.panel[3], QString("已搜索到1个文件"));
    QCOMPARE(view.panel[1], ready);
}

void TestSearch::linkLoop()
{
    QTemporaryDir outside;
    make(outside.path(), {"outside.mp3"});
    make(root(), {"a/song.mp3", "a/b/x.txt"});
    QCOMPARE(::symlink("../..", QFile::encodeName(root() + "/a/b/up").constData()), 0);
    QCOMPARE(::symlink(".", QFile::encodeName(root() + "/a/here").constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(),
                       QFile::encodeName(root() + "/zext").constData()),
             0);
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
    s.CmdSearch();
    QCOMPARE(view.panel[1], ready);
    // Each real folder once per walk, a folder outside reached by its link.
    QCOMPARE(m_log.seen.size(), 6);
    QCOMPARE(m_log.seen.filter("outside.mp3"), QStringList(2, root() + "/zext/outside.mp3"));
    QCOMPARE(QSet<QString>(m_log.filePaths.begin(), m_log.filePaths.end()),
             QSet<QString>({root() + "/a", root() + "/zext"}));
}

// Names in GBK bytes: matched by their shown text, and the file list is
// given the lossless text whose bytes reach the folder.
void TestSearch::rawNames()
{
    const QByteArray top = QFile::encodeName(root());
    const QByteArray folder = top + "/\xB8\xE8";                      // 歌
    const QByteArray song = folder + "/\xD4\xC2\xC1\xC1\xCD\xE5.mpg"; // 月亮湾.mpg
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray &p : {song, top + "/\xFF\xFE\x80.mp3"}) {
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    FakeView view(m_log);
    view.k = "月亮";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
    s.CmdSearch();
    QCOMPARE(fs::display(view.filePath), root() + "/歌");
    QCOMPARE(nativename::toBytes(view.filePath), folder);
    QCOMPARE(nativename::toBytes(view.fileName), QByteArray("\xB8\xE8"));
    QVERIFY(::access((nativename::toBytes(view.filePath) + "/\xD4\xC2\xC1\xC1\xCD\xE5.mpg")
                         .constData(),
                     F_OK) == 0);
    QVERIFY(m_log.seen.contains(root() + "/歌/月亮湾.mpg"));

    view.k = "mp3";
    s.CmdSearch();
    QCOMPARE(view.filePath, root());
    rawtree::remove(top);
}

// Every match sets the file list again, even in a folder already set, when
// events in between may have moved it.
void TestSearch::fileListMovedBetweenMatches()
{
    make(root(), {"a.mp3", "b.mp3", "c.mp3"});
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    m_log.onEvents = [&] { view.filePath = "(moved)"; };
    SongSearch s(view);
    s.setEventInterval(0);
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
void TestSearch::fillOnlyWhatShows()
{
    make(root(), {"a.mp3", "b.mp3", "c.mp3", "s/d.mp3", "s/e.mp3"});
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(3600 * 1000);
    s.CmdSearch();
    QCOMPARE(m_log.filePaths, QStringList({root() + "/s"}));
    QCOMPARE(view.filePath, root() + "/s");
    QCOMPARE(view.fileName, QString("s"));
    QCOMPARE(view.panel[3], QString("已搜索到2个文件"));
    QCOMPARE(view.panel[1], ready);
}

// Another search run from inside the walk's event processing: it runs to
// its end, then the first search goes on over its own starting folder.
void TestSearch::secondSearchInside()
{
    QTemporaryDir other;
    const QString two = QDir::cleanPath(other.path());
    make(root(), {"a.mp3", "s/b.mp3", "s/c.mp3", "s/readme.txt"});
    make(two, {"q/other.wav", "q/more.wav"});
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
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
void TestSearch::destroyedInside()
{
    make(root(), {"a.mp3", "b.mp3", "s/c.mp3", "s/d.mp3", "s/t/e.mp3"});
    for (int when : {1, 3, 5, 7, 10}) {
        m_log = Log();
        auto *view = new FakeView(m_log);
        view->k = "mp3";
        view->dir = root();
        auto *s = new SongSearch(*view);
        s->setEventInterval(0);
        m_log.onEvents = [&] {
            if (m_log.seen.size() == when) {
                delete s;
                delete view;
            }
        };
        s->CmdSearch();
        QVERIFY(m_log.viewGone);
        QCOMPARE(m_log.seen.size(), when);
    }
}

// Closed while a second search runs inside the first: both walks end.
void TestSearch::destroyedInsideSecond()
{
    make(root(), {"a.mp3", "b.mp3", "s/c.mp3"});
    auto *view = new FakeView(m_log);
    view->k = "mp3";
    view->dir = root();
    auto *s = new SongSearch(*view);
    s->setEventInterval(0);
    int depth = 0;
    m_log.onEvents = [&] {
        if (m_log.seen.size() == 1) {
            ++depth;
            s->CmdSearch(); // returns after the close below
            --depth;
        } else if (m_log.seen.size() == 3) {
            QCOMPARE(depth, 1);
            delete s;
            delete view;
        }
    };
    s->CmdSearch();
    QVERIFY(m_log.viewGone);
    QCOMPARE(m_log.seen.size(), 3);
}

void TestSearch::stoppedInside()
{
    make(root(), {"a.mp3", "s/c.mp3", "s/d.mp3"});
    FakeView view(m_log);
    view.k = "mp3";
    view.dir = root();
    SongSearch s(view);
    s.setEventInterval(0);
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

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
