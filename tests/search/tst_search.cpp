/*
 * Runs whole searches with CmdSearch over trees on disk and checks what they leave in the view:
 * the file list's folder, the status panels and the files looked at. A search walks the tree
 * twice, first for names ending in a dot and the keyword, then for names with the keyword
 * somewhere before a dot, and the last match decides the folder shown. Searching ties a fake view
 * and a SongSearch to the log, which records what the view was told and can run a hook whenever
 * the walk lets events run. Faults come from the fake file system or from changes to the tree.
 */
#include "fakefs.h"
#include "platform/filesystemwait.h"
#include "platform/nativename.h"
#include "searchtrees.h"
#include "searchview.h"

#include "rawtree.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using search::SongSearch;
using searchtest::filesBelow;
using searchtest::make;
using searchtest::sorted;

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lastMatch_data();
    void lastMatch();
    void panelsAtEnd();
    void depthFirstFilesFirst();
    void brokenTree_data();
    void brokenTree();
    void unreadableStart();
    void folderGoneMidWalk();
    void rawNames();

private:
    // Cleaned so that it compares equal, as text, to the paths the search reports.
    QString root() const { return QDir::cleanPath(m_tmp->path()); }
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<FakeFs> m_fake;
    Log m_log;
    // Taken when the fixture is constructed, before a test lowers the limit, so that cleanup() can
    // put it back.
    const int m_folderLimit = fs::folderLimitMs;
};

// Runs before each test and each data row. The new log also drops an onEvents hook left by the
// test before.
void TestSearch::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_fake = std::make_unique<FakeFs>();
    m_log = Log();
}

// Runs after a failed test too, so a shortened folder limit does not reach the next one.
void TestSearch::cleanup()
{
    m_fake.reset();
    fs::folderLimitMs = m_folderLimit;
}

void TestSearch::lastMatch_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("folder"); // below root; "." the root, start: never set

    // a/song.mp3 matches "*.mp3" in the first walk; b/mp3 live.avi matches only "*mp3*.*" in the
    // second, so b is set last.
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
    // The file in 其他 has no dot, which the second pattern needs after the keyword, so only 歌
    // matches.
    QTest::newRow("月亮湾") << QStringList{"歌/月亮湾.mpg", "其他/月亮"} << "月亮"
                            << "歌";
    // Hidden entries are left out of the walk as out of the browsing lists.
    QTest::newRow("only in hidden entries")
        << QStringList{".hidden/song.mp3", ".hidden/deeper/b.mp3", ".song.mp3", "a/x.txt"} << "mp3"
        << start;
    QTest::newRow("月亮 without dot") << QStringList{"月亮", "x/月亮"} << "月亮" << start;
    // The patterns become "*." and "**.*": "x." fits both, "noext" neither.
    QTest::newRow("empty keyword") << QStringList{"a/noext", "b/x."} << ""
                                   << "b";
    // "#" stands for one digit, so "track 7.avi" matches and "track x.avi" does not.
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
    Searching r(m_log, keyword, root(), kOwnInterval);
    FakeView &view = r.view;
    SongSearch &s = r.s;
    s.CmdSearch();
    if (folder == start) {
        QCOMPARE(view.filePath, start);
        QVERIFY(m_log.filePaths.isEmpty());
    } else {
        // For "." this cleans to the root itself, whose own name is then expected as the file
        // name.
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
    Searching r(m_log, "mp3", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    s.CmdSearch();
    // Folder a holds two matches and c.txt: the count is of files in the folder shown, not of
    // matches.
    QCOMPARE(view.panel[3], QString("已搜索到3个文件"));
    QCOMPARE(view.panel[2], root());
    QCOMPARE(view.panel[1], ready);
    // The last file looked at was not the starting folder.
    QVERIFY(m_log.seen.last().startsWith(root() + "/"));

    // No match: the count is of whatever the file list showed before.
    view.k = "晴天";
    view.filePath = root() + "/d";
    // The trailing slash must come back in panel 2, which repeats the view's folder as given.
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
    Searching r(m_log, "mp3", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    s.CmdSearch();

    const QStringList all = filesBelow(root(), files);
    QCOMPARE(m_log.seen.size(), 2 * all.size());
    QVERIFY(m_log.state.count(busy) == m_log.state.size());
    // The walks run one after the other over the same files, so the log splits in the middle.
    const QStringList walks[2] = {m_log.seen.mid(0, all.size()), m_log.seen.mid(all.size())};
    const QStringList folders{root(),          root() + "/a",     root() + "/a/x",
                              root() + "/a/y", root() + "/a/y/z", root() + "/b",
                              root() + "/b/c", root() + "/f"};
    for (const QStringList &walk : walks) {
        QCOMPARE(sorted(walk), all);
        for (const QString &folder : folders) {
            // first and last bound the folder's run in this walk, lastOwn is its last direct file
            // and firstDeeper the first file in a subfolder; -1 means none.
            qsizetype first = -1, last = -1, lastOwn = -1, firstDeeper = -1;
            for (qsizetype i = 0; i < walk.size(); ++i) {
                if (!walk[i].startsWith(folder + "/"))
                    continue;
                if (first < 0)
                    first = i;
                last = i;
                // The search starts behind the slash that ends the folder: for root/a, "a1.mp3"
                // has no further slash and is its own, "x/ax1.avi" has one and lies deeper.
                if (walk[i].indexOf('/', folder.size() + 1) < 0)
                    lastOwn = i;
                else if (firstDeeper < 0)
                    firstDeeper = i;
            }
            // Folder a has five files below it, so its run must span exactly five places; a file
            // from elsewhere in between would make it longer.
            QVERIFY2(last - first + 1 == std::count_if(all.begin(), all.end(),
                                                       [&](const QString &p) {
                                                           return p.startsWith(folder + "/");
                                                       }),
                     qPrintable(folder + " is not walked in one run"));
            // Skipped where a folder lacks one of the two kinds, as f has no files of its own.
            if (lastOwn >= 0 && firstDeeper >= 0)
                QVERIFY2(lastOwn < firstDeeper, qPrintable(folder + ": subfolder before a file"));
        }
    }
    // The file list ends on the folder of the first walk's last match.
    QString lastMatch;
    // Worked out from the log, since the order among siblings is not fixed. No name here has "mp3"
    // before a dot, so the second walk changes nothing.
    for (const QString &p : walks[0]) {
        if (p.endsWith(".mp3"))
            lastMatch = QFileInfo(p).path();
    }
    QCOMPARE(view.filePath, lastMatch);
}

void TestSearch::brokenTree_data()
{
    searchtrees::addRows();
}

// Only the part of the tree that can be read is walked, and the walk ends.
void TestSearch::brokenTree()
{
    QFETCH(SearchTree, tree);
    // Set before the search, so that a folder that never answers costs about 300 ms.
    fs::folderLimitMs = 300;
    const QString top = root() + "/top";
    QVERIFY(searchtrees::build(tree, top, *m_fake));
    Searching r(m_log, "mp3", top);
    QElapsedTimer clock;
    clock.start();
    r.s.CmdSearch();
    const qint64 took = clock.elapsed();
    QCOMPARE(r.view.panel[1], ready);
    QCOMPARE(r.view.filePath, searchtrees::below(top, {tree.folder})[0]);
    QCOMPARE(r.view.panel[3], QString("已搜索到%1个文件").arg(tree.count));
    // Listed twice because both walks look at the same files.
    QCOMPARE(sorted(m_log.seen), searchtrees::below(top, tree.seen + tree.seen));
    const QStringList reads = m_fake->reads();
    QCOMPARE(searchtrees::readWhereItMustNot(tree, top, reads), QString());
    // Two walks may each read a folder once.
    for (const QString &folder : reads)
        QVERIFY2(reads.count(folder) <= 2, qPrintable(folder + " read again in one walk"));
    if (!tree.hanging.isEmpty()) {
        // Given up on after the limit, and not waited for again.
        QVERIFY2(took >= 280 && took < 1500, qPrintable(QString::number(took)));
        // One blocked read after two walks: the second did not try the hanging folder again. It is
        // released before cleanup() destroys the fake.
        QCOMPARE(m_fake->hanging(), 1);
        m_fake->release();
    }
}

// We run as root, where permissions stop nothing: the fake file system
// refuses the starting folder.
void TestSearch::unreadableStart()
{
    // Both files would match "mp3", so an untouched file list shows that nothing was read.
    make(root(), {"song.mp3", "deeper/x.mp3"});
    m_fake->makeUnreadable(root());
    Searching r(m_log, "mp3", root());
    r.s.CmdSearch();
    QCOMPARE(m_log.seen.size(), 0);
    QCOMPARE(r.view.filePath, start);
    QCOMPARE(r.view.panel[3], QString("已搜索到0个文件"));
    QCOMPARE(r.view.panel[1], ready);

    // A starting folder that does not exist.
    r.view.dir = root() + "/missing";
    r.s.CmdSearch();
    QCOMPARE(r.view.panel[1], ready);
    QCOMPARE(r.view.panel[2], root() + "/missing");
}

// A folder and a file removed while the walk lets events run.
void TestSearch::folderGoneMidWalk()
{
    make(root(), {"a.mp3", "b.mp3", "z/song.mp3", "z/deep/x.mp3"});
    Searching r(m_log, "mp3", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    m_log.onEvents = [&] {
        // Acts after the first file only, when the root has been listed but z not yet entered.
        if (m_log.seen.size() == 1) {
            QVERIFY(QDir(root() + "/z").removeRecursively());
            // Either file may come first, so the one not yet shown is removed and the root is left
            // with one file.
            const QString other = m_log.seen[0].endsWith("/a.mp3") ? "/b.mp3" : "/a.mp3";
            QVERIFY(QFile::remove(root() + other));
        }
    };
    s.CmdSearch();
    QCOMPARE(m_log.seen.filter("/z/"), QStringList());
    QCOMPARE(view.filePath, root());
    QCOMPARE(view.panel[3], QString("已搜索到1个文件"));
    QCOMPARE(view.panel[1], ready);
}

// Names in GBK bytes: matched by their shown text, and the file list is
// given the lossless text whose bytes reach the folder.
void TestSearch::rawNames()
{
    const QByteArray top = QFile::encodeName(root());
    const QByteArray folder = top + "/\xB8\xE8";                      // 歌
    const QByteArray song = folder + "/\xD4\xC2\xC1\xC1\xCD\xE5.mpg"; // 月亮湾.mpg
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // The second file matches only the "mp3" search at the end; its name has no "月亮".
    for (const QByteArray &p : {song, top + "/\xFF\xFE\x80.mp3"}) {
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    Searching r(m_log, "月亮", root());
    FakeView &view = r.view;
    SongSearch &s = r.s;
    s.CmdSearch();
    QCOMPARE(fs::display(view.filePath), root() + "/歌");
    QCOMPARE(nativename::toBytes(view.filePath), folder);
    QCOMPARE(nativename::toBytes(view.fileName), QByteArray("\xB8\xE8"));
    QVERIFY(
        ::access((nativename::toBytes(view.filePath) + "/\xD4\xC2\xC1\xC1\xCD\xE5.mpg").constData(),
                 F_OK) == 0);
    // The panel gets the readable text, while the file list above gets the lossless one.
    QVERIFY(m_log.seen.contains(root() + "/歌/月亮湾.mpg"));

    // The only .mp3 lies in the root, so the file list must move back there from the folder set
    // before.
    view.k = "mp3";
    s.CmdSearch();
    QCOMPARE(view.filePath, root());
    rawtree::remove(top);
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
