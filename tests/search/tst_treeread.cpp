// A walk's folders read ahead on a worker: each folder given once in walk
// order, faults on the way cost that folder only, and a walk that lets
// events run never looks at a folder read before them.
#include "editor/search/songsearch.h"
#include "fakefs.h"
#include "platform/filesystemwait.h"
#include "platform/treeread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

void make(const QString &root, const QStringList &paths)
{
    for (const QString &p : paths) {
        const QString full = root + "/" + p;
        QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

// Records, each time events run, the folders read after the one of the file
// last shown.
class View : public search::SearchView {
public:
    View(const QString &dir, FakeFs &fake) : dir(dir), fake(fake) {}
    QString keyword() override { return QStringLiteral("mp3"); }
    QString dirPath() override { return dir; }
    void setFilePath(const QString &) override {}
    void setFileName(const QString &) override {}
    int fileCount() override { return 0; }
    void setPanel(int i, const QString &text) override
    {
        if (i == 2)
            shown = text;
    }
    void processEvents() override
    {
        if (shown.isEmpty())
            return;
        ++runs;
        // Events run among the files of the folder last read, or as the walk
        // enters it, the previous folder's file still shown.
        const QString folder = QFileInfo(shown).path();
        const QStringList reads = fake.reads();
        if (reads.size() - reads.lastIndexOf(folder) > 2)
            readAhead << folder + " shown, " + reads.constLast() + " read";
    }

    QString dir, shown;
    FakeFs &fake;
    int runs = 0;
    QStringList readAhead;
};

} // namespace

class TestTreeRead : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void faults_data();
    void faults();
    void eventsSeeNothingReadBefore();

private:
    QString at(const QString &p) const { return m_root + "/" + p; }
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<FakeFs> m_fake;
    QString m_root;
};

void TestTreeRead::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_root = QDir::cleanPath(m_tmp->path());
    m_fake = std::make_unique<FakeFs>();
    fs::folderLimitMs = 300;
}

void TestTreeRead::cleanup()
{
    m_fake.reset();
    fs::folderLimitMs = 2000;
}

void TestTreeRead::faults_data()
{
    QTest::addColumn<QString>("fault"); // "unreadable", "hangs" or "none"
    QTest::newRow("none") << "none";
    QTest::newRow("a folder that cannot be read") << "unreadable";
    QTest::newRow("a folder that never answers") << "hangs";
}

// Folders a to f, each with files and a subfolder; c is the faulty one, and
// links lead back up and to c's sibling.
void TestTreeRead::faults()
{
    QFETCH(QString, fault);
    QStringList files{"top.mp3"};
    const QStringList names{"a", "b", "c", "d", "e", "f"};
    for (const QString &n : names)
        files << n + "/1.mp3" << n + "/2.mp3" << n + "/deeper/3.mp3";
    make(m_root, files);
    QCOMPARE(::symlink("..", QFile::encodeName(at("a/up")).constData()), 0);
    QCOMPARE(::symlink("../d", QFile::encodeName(at("b/tod")).constData()), 0);
    if (fault == "unreadable")
        m_fake->makeUnreadable(at("c"));
    else if (fault == "hangs")
        m_fake->hang(at("c"));

    fs::TreeRead tree({m_root, QString()}, false);
    fs::TreeRead::Entry e;
    QStringList given, unreadable;
    while (tree.next(e)) {
        given << e.folder.path;
        if (!e.listing)
            unreadable << e.folder.path;
        else
            QCOMPARE(e.listing->files.size(),
                     e.folder.path == m_root || e.folder.path.endsWith("/deeper") ? 1 : 2);
        if (e.folder.path != m_root)
            QCOMPARE(e.folder.name, QFileInfo(e.folder.path).fileName());
    }
    // Each real folder once, by the first way to it (d may be reached through
    // b's link first).
    QSet<QString> expected{m_root};
    for (const QString &n : names) {
        const QString way = n == "d" && given.contains(at("b/tod")) ? at("b/tod") : at(n);
        expected << way;
        if (n != "c" || fault == "none")
            expected << way + "/deeper";
    }
    QCOMPARE(QSet<QString>(given.begin(), given.end()), expected);
    QCOMPARE(given.size(), expected.size());
    // Depth-first: what lies below a folder comes right after it, in one run.
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString below = given[i] + "/";
        qsizetype j = i + 1;
        while (j < given.size() && given[j].startsWith(below))
            ++j;
        for (qsizetype k = j; k < given.size(); ++k)
            QVERIFY2(!given[k].startsWith(below), qPrintable(given[k]));
    }
    QCOMPARE(unreadable, fault == "none" ? QStringList() : QStringList{at("c")});
    QCOMPARE(m_fake->reads().contains(at("c/deeper")), fault == "none");
    QVERIFY(m_fake->reads().contains(at("a/up"))); // read, then left out
    QVERIFY(!given.contains(at("a/up")));
    QCOMPARE(m_fake->hanging(), fault == "hangs" ? 1 : 0);
    m_fake->release();
}

// Events fall due while folders are read ahead: they wait until the walk is
// in the last folder read, however often they fall due.
void TestTreeRead::eventsSeeNothingReadBefore()
{
    QStringList files;
    for (int i = 0; i < 50; ++i) {
        for (int f = 0; f < 200; ++f)
            files << QStringLiteral("%1/%2.mp3").arg(i).arg(f);
    }
    make(m_root, files);
    View view(m_root, *m_fake);
    search::SongSearch s(view);
    s.setEventInterval(1);
    s.CmdSearch();
    QVERIFY2(view.runs >= 3, qPrintable(QString::number(view.runs)));
    QVERIFY2(view.readAhead.isEmpty(), qPrintable(view.readAhead.join('\n')));
}

QTEST_GUILESS_MAIN(TestTreeRead)
#include "tst_treeread.moc"
