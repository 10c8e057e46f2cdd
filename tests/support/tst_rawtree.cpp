// The raw-name helpers other tests build their trees with: what they make
// must be there byte for byte, and what they remove must be gone, names that
// are not UTF-8 included, without reaching through links.
#include "rawtree.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

class TestRawTree : public QObject {
    Q_OBJECT
private slots:
    void putMakesTheWayAndKeepsBytes();
    void putFailsWhereAFileIsInTheWay();
    void removeTakesRawNamesNotLinks();
    void tempDirEndsWithItsTree();
};

namespace {
QByteArray readRaw(const QByteArray &path)
{
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "<unreadable>";
    return f.readAll();
}
} // namespace

void TestRawTree::putMakesTheWayAndKeepsBytes()
{
    rawtree::TempDir dir;
    QVERIFY(dir.isValid());
    const QByteArray song = dir.filePath(rawtree::gbkFolder.bytes + "/a/" + rawtree::gbkSong.bytes);
    QVERIFY(rawtree::put(song, "a\rb\r"));
    QCOMPARE(readRaw(song), QByteArray("a\rb\r"));
    QVERIFY(rawtree::put(song, QByteArray("\0\xFF", 2))); // written over, not added to
    QCOMPARE(readRaw(song), QByteArray("\0\xFF", 2));
    QVERIFY(rawtree::put(dir.filePath("empty/" + rawtree::noText + "/")));
    QVERIFY(QFileInfo(QFile::decodeName(dir.filePath("empty"))).isDir());
    QVERIFY(rawtree::exists(dir.filePath("empty/" + rawtree::noText)));
    QVERIFY(!rawtree::exists(dir.filePath("empty/" + rawtree::noText + "/x")));
    // The names are the bytes asked for, not a decoding of them.
    QVERIFY(!rawtree::exists(dir.filePath(rawtree::gbkFolder.text.toUtf8())));
}

void TestRawTree::putFailsWhereAFileIsInTheWay()
{
    rawtree::TempDir dir;
    QVERIFY(rawtree::put(dir.filePath("file")));
    QVERIFY(!rawtree::put(dir.filePath("file/below")));
    QVERIFY(!rawtree::put(dir.filePath("file/")));
}

void TestRawTree::removeTakesRawNamesNotLinks()
{
    rawtree::TempDir dir;
    const QByteArray outside = dir.filePath("outside/keep.mpg");
    QVERIFY(rawtree::put(outside));
    const QByteArray tree = dir.filePath(rawtree::gbkFolder.bytes);
    QVERIFY(rawtree::put(tree + '/' + rawtree::gbkSong.bytes));
    QVERIFY(rawtree::put(tree + "/deep/" + rawtree::noText));
    QCOMPARE(::symlink(dir.filePath("outside").constData(), (tree + "/link").constData()), 0);
    QCOMPARE(::symlink("/nowhere", (tree + "/dangling").constData()), 0);
    QVERIFY(rawtree::remove(tree));
    QVERIFY(!rawtree::exists(tree));
    QVERIFY(rawtree::exists(outside));
    QVERIFY(rawtree::remove(tree + "/never")); // nothing there: nothing left
}

void TestRawTree::tempDirEndsWithItsTree()
{
    QByteArray path;
    {
        rawtree::TempDir dir;
        path = dir.path();
        QCOMPARE(QFile::encodeName(dir.decodedPath()), path);
        QVERIFY(
            rawtree::put(dir.filePath(rawtree::gbkFolder.bytes + '/' + rawtree::gbkSong.bytes)));
        QVERIFY(rawtree::put(dir.filePath(rawtree::noText)));
    }
    QVERIFY(!path.isEmpty());
    QVERIFY(!rawtree::exists(path));
}

QTEST_MAIN(TestRawTree)
#include "tst_rawtree.moc"
