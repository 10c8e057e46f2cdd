/*
 * Checks that a path given as text finds the right file when names on disk are UTF-8, GBK or a mix
 * of both, and that a folder's listing sorts its entries properly. Each test builds a real tree
 * from raw bytes through mk(), then asks fs::FileSystem about it. Paths go in as QString, while
 * the expected results of openable() are bytes, since only bytes tell two spellings of one name
 * apart. init() and cleanup() run around each data row, so no row sees files left by another.
 */
#include "platform/filesystem.h"
#include "platform/nativename.h"

#include "rawtree.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file-system layer on a real tree whose names are bytes.
class TestFileSystem : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openable_data();
    void openable();
    void listingFollowsTheHiddenRule();

private:
    QByteArray mk(const QByteArray &relative, bool folder);
    std::unique_ptr<QTemporaryDir> tmp;
    QByteArray root;
};

void TestFileSystem::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, whose tree cleanup() has removed
    // by then.
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    // Kept as bytes, because mk() appends names that are not valid UTF-8.
    root = tmp->path().toUtf8();
}

// QTemporaryDir cannot remove names that are not UTF-8.
void TestFileSystem::cleanup()
{
    rawtree::remove(root);
}

// The closing slash asks rawtree::put for a folder instead of a file. The returned path leaves it
// out and is empty on failure, which is what the callers check. Missing parent folders are made on
// the way; openable() relies on that for "twin".
QByteArray TestFileSystem::mk(const QByteArray &relative, bool folder)
{
    const QByteArray path = root + '/' + relative + (folder ? "/" : "");
    return rawtree::put(path) ? root + '/' + relative : QByteArray();
}

void TestFileSystem::openable_data()
{
    QTest::addColumn<QString>("relative"); // the path's text below the root
    QTest::addColumn<QByteArray>("opens"); // the bytes found below it, empty: none
    QTest::newRow("utf-8 name") << QStringLiteral("ok/月亮.mp4") << QByteArray("ok/月亮.mp4");
    QTest::newRow("gbk folder and name, read as text")
        << QStringLiteral("歌曲/月光.mp4") << QByteArray("\xb8\xe8\xc7\xfa/\xd4\xc2\xb9\xe2.mp4");
    QTest::newRow("gbk bytes kept in the text")
        << nativename::fromBytes("\xb8\xe8\xc7\xfa/\xd4\xc2\xb9\xe2.mp4")
        << QByteArray("\xb8\xe8\xc7\xfa/\xd4\xc2\xb9\xe2.mp4");
    // "ok" is ASCII and reads the same in both encodings, so the file name alone decides here.
    QTest::newRow("utf-8 folder, gbk name")
        << QStringLiteral("ok/月光.mp4") << QByteArray("ok/\xd4\xc2\xb9\xe2.mp4");
    // An empty UTF-8 歌 beside the GBK-named one that holds the song.
    QTest::newRow("folder there both ways, whole path in gbk")
        << QStringLiteral("twin/歌/月光.mp4") << QByteArray("twin/\xb8\xe8/\xd4\xc2\xb9\xe2.mp4");
    // Neither encoding fits the whole path. The UTF-8 folder exists but is empty, so a search that
    // settled on the first folder it found would miss the song.
    QTest::newRow("folder there both ways, utf-8 name in the gbk one")
        << QStringLiteral("twin/歌/晴天.mp4") << QByteArray("twin/\xb8\xe8/晴天.mp4");
    QTest::newRow("missing") << QStringLiteral("ok/没有.mp4") << QByteArray();
    // The GBK-named folder does exist, so this must be turned down for its kind, not for being
    // absent.
    QTest::newRow("a folder is no file") << QStringLiteral("歌曲") << QByteArray();
    // Opening a FIFO to read can block until something writes to it.
    QTest::newRow("fifo is no file") << QStringLiteral("ok/pipe.mp4") << QByteArray();
}

void TestFileSystem::openable()
{
    QFETCH(QString, relative);
    QFETCH(QByteArray, opens);
    // The whole tree is made for every row, so each lookup also meets the near misses meant for
    // the others.
    QVERIFY(!mk("ok", true).isEmpty());
    QVERIFY(!mk("ok/月亮.mp4", false).isEmpty());
    QVERIFY(!mk("ok/\xd4\xc2\xb9\xe2.mp4", false).isEmpty());
    QVERIFY(!mk("\xb8\xe8\xc7\xfa", true).isEmpty());
    QVERIFY(!mk("\xb8\xe8\xc7\xfa/\xd4\xc2\xb9\xe2.mp4", false).isEmpty());
    QVERIFY(!mk("twin/歌", true).isEmpty());
    QVERIFY(!mk("twin/\xb8\xe8/\xd4\xc2\xb9\xe2.mp4", false).isEmpty());
    QVERIFY(!mk("twin/\xb8\xe8/晴天.mp4", false).isEmpty());
    QCOMPARE(::mkfifo((root + "/ok/pipe.mp4").constData(), 0644), 0);
    const QString path = QString::fromUtf8(root) + '/' + relative;
    const QByteArray found = fs::FileSystem::current().openable(path);
    // A path not found must give an empty result, not the root with a slash after it.
    QCOMPARE(found, opens.isEmpty() ? QByteArray() : root + '/' + opens);
}

void TestFileSystem::listingFollowsTheHiddenRule()
{
    QVERIFY(!mk(".hidden", true).isEmpty());
    QVERIFY(!mk(".dot.mp4", false).isEmpty());
    QVERIFY(!mk("\xb8\xe8\xc7\xfa", true).isEmpty());
    QVERIFY(!mk("a.mp4", false).isEmpty());
    // The target is relative to the link's own folder, so this link leads to the GBK folder and is
    // listed as a folder. The dangling one leads nowhere and is listed as a file.
    QCOMPARE(::symlink("\xb8\xe8\xc7\xfa", (root + "/link").constData()), 0);
    QCOMPARE(::symlink("nowhere", (root + "/dangling").constData()), 0);
    const auto listing = fs::FileSystem::current().list(QString::fromUtf8(root));
    QVERIFY(listing);
    QStringList folders = listing->folders, files = listing->files;
    // Sorted here, so the test does not depend on the order in which list() returns entries.
    folders.sort();
    files.sort();
    QCOMPARE(folders,
             QStringList({QStringLiteral("link"), nativename::fromBytes("\xb8\xe8\xc7\xfa")}));
    QCOMPARE(files, QStringList({QStringLiteral("a.mp4"), QStringLiteral("dangling")}));
    QCOMPARE(fs::display(folders.last()), QStringLiteral("歌曲"));
    // A file or a missing path gives no listing at all, which differs from the empty listing of an
    // empty folder.
    QVERIFY(!fs::FileSystem::current().list(QString::fromUtf8(root) + "/a.mp4"));
    QVERIFY(!fs::FileSystem::current().list(QString::fromUtf8(root) + "/none"));
}

QTEST_APPLESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
