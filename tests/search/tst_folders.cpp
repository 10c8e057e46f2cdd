/*
 * Reads real temporary directory trees through the search's folder objects and checks which
 * entries come back, what names and paths they carry, and what an unreadable folder gives. A test
 * builds a tree, takes a Folder from GetFolder, then compares either one Listing from read() or
 * the separate Files() and SubFolders() lists. The order of entries on disk is not fixed, so lists
 * are compared sorted, through names(). Each test makes its own temporary directory; the working
 * directory belongs to the whole process, so the test that changes it must put it back.
 */
#include "editor/search/folders.h"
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

using search::File;
using search::FileSystemObject;
using search::Folder;

namespace {

// GBK bytes of 月亮湾.mpg and of 歌, as old Chinese Windows discs carry them.
const QByteArray gbkSong("\xD4\xC2\xC1\xC1\xCD\xE5.mpg");
const QByteArray gbkFolder("\xB8\xE8");
// Neither UTF-8 nor GB18030.
const QByteArray junk("\xFF\xFE\x80.mp3");

// Takes bytes straight to the system call, so no text conversion can alter a name that is not
// UTF-8. Links are followed: a dangling one counts as missing.
bool exists(const QByteArray &path)
{
    return ::access(path.constData(), F_OK) == 0;
}

// Duplicates are kept, so an entry listed twice fails the comparison.
QStringList names(const QList<File> &files)
{
    QStringList out;
    for (const File &f : files)
        out << f.Name;
    out.sort();
    return out;
}

QStringList names(const QList<Folder> &folders)
{
    QStringList out;
    for (const Folder &f : folders)
        out << f.Name;
    out.sort();
    return out;
}

} // namespace

class TestFolders : public QObject {
    Q_OBJECT
private slots:

    void filesAndFolders();
    void rawNames();
    void unreadable_data();
    void unreadable();
    void paths();
};

void TestFolders::filesAndFolders()
{
    QTemporaryDir tmp;
    const QString root = QDir::cleanPath(tmp.path());
    QVERIFY(QDir(root).mkpath("sub/deeper"));
    // Opening for writing creates the file; the temporary QFile closes it at the end of the
    // statement.
    QVERIFY(QFile(root + "/a.mp3").open(QIODevice::WriteOnly));
    QVERIFY(QFile(root + "/.hidden.avi").open(QIODevice::WriteOnly));
    QVERIFY(QFile(root + "/sub/b.txt").open(QIODevice::WriteOnly));
    // Three kinds of link: to a folder, to nothing and to a file. Only the first is expected among
    // the subfolders; the dangling one still counts as a file.
    QVERIFY(QFile::link(root + "/sub", root + "/linked"));
    QVERIFY(QFile::link(root + "/nowhere", root + "/dangling.mpg"));
    QVERIFY(QFile::link(root + "/a.mp3", root + "/alias.mp3"));

    const Folder top = FileSystemObject().GetFolder(root);
    QCOMPARE(top.Path, root);
    QCOMPARE(top.Name, QDir(root).dirName());
    const search::Listing l = top.read();
    QVERIFY(l.readable);
    // Hidden entries are left out, as the browsing lists leave them out.
    QCOMPARE(names(l.Files), QStringList({"a.mp3", "alias.mp3", "dangling.mpg"}));
    QCOMPARE(names(l.SubFolders), QStringList({"linked", "sub"}));
    for (const File &f : l.Files) {
        QCOMPARE(f.Path(), top.Path + "/" + f.Name);
    }
    for (const Folder &f : l.SubFolders) {
        QCOMPARE(f.Path, top.Path + "/" + f.Name);
        // Holds for "linked" as for "sub": the listing is the target's, while the path above keeps
        // the link's own name.
        QCOMPARE(names(f.Files()), QStringList({"b.txt"}));
        QCOMPARE(names(f.SubFolders()), QStringList({"deeper"}));
    }
    // A link and its target are one folder to a walk.
    QVERIFY(l.SubFolders[0].read().id == l.SubFolders[1].read().id);
    // Without this, an id that is the same for every folder would pass the check above.
    QVERIFY(top.read().id != l.SubFolders[0].read().id);

    // Read afresh each time, not kept.
    QVERIFY(QFile::remove(root + "/a.mp3"));
    QVERIFY(!names(top.Files()).contains("a.mp3"));
}

// Names that are not UTF-8 travel as lossless text, which reaches the file
// again and shows as GB18030 where its bytes are that.
void TestFolders::rawNames()
{
    QTemporaryDir tmp;
    // The root is kept as bytes because the names appended to it below have no plain UTF-8 text.
    const QByteArray root = QFile::encodeName(QDir::cleanPath(tmp.path()));
    QCOMPARE(::mkdir((root + "/" + gbkFolder).constData(), 0755), 0);
    QVERIFY(rawtree::put(root + "/" + gbkFolder + "/" + gbkSong));
    QVERIFY(rawtree::put(root + "/" + junk));
    QVERIFY(rawtree::put(root + "/" + QString("晴天.mp3").toUtf8()));

    const Folder top = FileSystemObject().GetFolder(QFile::decodeName(root));
    const search::Listing l = top.read();
    QCOMPARE(l.SubFolders.size(), 1);
    const Folder song = l.SubFolders[0];
    QCOMPARE(fs::display(song.Name), QString("歌"));
    QCOMPARE(fs::display(song.Path), top.Path + "/歌");
    QCOMPARE(nativename::toBytes(song.Path), root + "/" + gbkFolder);
    const QList<File> inside = song.Files();
    QCOMPARE(inside.size(), 1);
    QCOMPARE(fs::display(inside[0].Name), QString("月亮湾.mpg"));
    QCOMPARE(fs::display(inside[0].Path()), top.Path + "/歌/月亮湾.mpg");
    QVERIFY(exists(nativename::toBytes(inside[0].Path())));

    // The junk name and the UTF-8 one, in either order, so the loop checks what holds for both.
    QCOMPARE(l.Files.size(), 2);
    for (const File &f : l.Files) {
        const QByteArray bytes = nativename::toBytes(f.Path());
        QVERIFY2(exists(bytes), bytes.constData());
        QVERIFY(f.Name.endsWith(".mp3"));
    }
    QVERIFY(names(l.Files).contains("晴天.mp3"));
    rawtree::remove(root);
}

// The value picks the setup in unreadable(): "denied" and "gone" start from a folder x with a file
// and a subfolder, "file" makes x itself a file.
void TestFolders::unreadable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("denied") << "denied";
    QTest::newRow("gone") << "gone";
    QTest::newRow("a file") << "file";
}

// We run as root, where permissions stop nothing, so a denied folder comes
// from the fake file system; the others are real.
void TestFolders::unreadable()
{
    QFETCH(QString, how);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/x";
    if (how == "file") {
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(tmp.path()).mkpath("x/y"));
        QVERIFY(QFile(path + "/a.mp3").open(QIODevice::WriteOnly));
    }
    // Taken before the folder is denied or removed, so the fault meets a Folder that already
    // exists; its Name must survive that.
    const Folder f = FileSystemObject().GetFolder(path);
    FakeFs fake;
    if (how == "denied")
        fake.makeUnreadable(f.Path);
    if (how == "gone")
        QVERIFY(QDir(path).removeRecursively());
    const search::Listing l = f.read();
    QVERIFY(!l.readable);
    // In the denied and gone rows the folder did have entries, so empty lists show that none of
    // them slip through.
    QVERIFY(l.Files.isEmpty());
    QVERIFY(l.SubFolders.isEmpty());
    QCOMPARE(f.Name, QString("x"));
    // The folder around it reads as before.
    QVERIFY(FileSystemObject().GetFolder(tmp.path()).read().readable);
}

void TestFolders::paths()
{
    const FileSystemObject fso;
    const Folder slash = fso.GetFolder("/");
    // The root keeps its slash as Path but has no name, and its children must come out as "/name",
    // not "//name".
    QCOMPARE(slash.Path, QString("/"));
    QCOMPARE(slash.Name, QString());
    const QList<Folder> top = slash.SubFolders();
    QVERIFY(!top.isEmpty());
    for (const Folder &f : top)
        QCOMPARE(f.Path, "/" + f.Name);

    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath("a/b"));
    const Folder trailing = fso.GetFolder(tmp.path() + "/a/b/");
    QCOMPARE(trailing.Name, QString("b"));
    QCOMPARE(trailing.Path, QDir::cleanPath(tmp.path()) + "/a/b");
    QVERIFY(trailing.read().readable);
    // Dots and the trailing slash are resolved by GetFolder, so different spellings of one folder
    // give equal paths.
    QCOMPARE(fso.GetFolder(tmp.path() + "/a/./b/../b").Path, trailing.Path);

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    const Folder relative = fso.GetFolder("a");
    // Restored before the checks, for two reasons: a failing QCOMPARE returns at once, and a
    // Folder that had kept the relative "a" would now look in the wrong place.
    QDir::setCurrent(before);
    QCOMPARE(relative.Path, QDir::cleanPath(tmp.path()) + "/a");
    QCOMPARE(names(relative.SubFolders()), QStringList({"b"}));
}

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
