#include "editor/browselists.h"
#include "editorkit.h"
#include "platform/nativename.h"
#include "platform/ui.h"

#include "rawtree.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// The drive, folder and file lists on a temporary folder tree, which the
// tests make a drive of its own so the chain of folders starts there.
class TestBrowseLists : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void folderListShowsChainThenSubfolders();
    void folderListRowsFitItsHeight();
    void openEntry_data();
    void openEntry();
    void unreadableFolderLeavesList_data();
    void unreadableFolderLeavesList();
    void fileListNamesAndSelection();
    void fileListDoubleClick();
    void unreadableFolderLeavesFileList();
    void driveList();
    void driveListLosesItsDrive();
    void pathHelpers_data();
    void pathHelpers();
    void driveOfTakesLongestRoot_data();
    void driveOfTakesLongestRoot();
    void realListing();
    void namesThatAreNotUtf8();
    void folderThatDoesNotAnswer_data();
    void folderThatDoesNotAnswer();
    void driveThatDoesNotAnswer();

private:
    QStringList texts(const QListWidget &list) const;
    QString at(const QString &relative) const { return native(tmp->path() + '/' + relative); }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<FakeFs> fake;
    QString root;
};

void TestBrowseLists::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    QVERIFY(makeTree(tmp->path(),
                     {"music/Beta/", "music/alpha/", "music/.hidden/", "music/情歌/", "music/z.mpg",
                      "music/alpha/B.mpg", "music/alpha/a.mpg", "music/alpha/.secret.mpg",
                      "music/alpha/c.MP3", "music/alpha/情歌.mpg", "music/alpha/folder/",
                      "music/alpha/情歌集/"}));
    fake = std::make_unique<FakeFs>();
    root = native(tmp->path());
    fake->addDrive(root, QStringLiteral("测试"));
}

void TestBrowseLists::cleanup()
{
    fs::folderLimitMs = 2000;
    fs::drivesLimitMs = 1500;
    fake.reset();
    tmp.reset();
}

QStringList TestBrowseLists::texts(const QListWidget &list) const
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

void TestBrowseLists::folderListShowsChainThenSubfolders()
{
    DirListBox dir;
    QSignalSpy changed(&dir, &DirListBox::Change);
    QVERIFY(dir.setPath(at("music")));
    QCOMPARE(dir.Path(), at("music"));
    QCOMPARE(changed.count(), 1);
    // The drive's root as a whole, then each folder down to Path, then the
    // subfolders in name order whatever their case; hidden ones left out.
    QCOMPARE(texts(dir), QStringList({root, "music", "alpha", "Beta", "情歌"}));
    QCOMPARE(dir.entryPath(0), root);
    QCOMPARE(dir.entryPath(1), at("music"));
    QCOMPARE(dir.entryPath(3), at("music/Beta"));
    QCOMPARE(dir.pathRow(), 1);
    QCOMPARE(dir.currentRow(), 1);

    // The same path again reads the folder again but changes nothing.
    QVERIFY(makeTree(tmp->path(), {"music/new/"}));
    QVERIFY(dir.setPath(at("music") + QDir::separator()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(texts(dir).contains("new"));

    // At the drive's root the chain is the root alone.
    QVERIFY(dir.setPath(root));
    QCOMPARE(texts(dir), QStringList({root, "music"}));
    QCOMPARE(changed.count(), 2);
}

void TestBrowseLists::folderListRowsFitItsHeight()
{
    // The editor's folder list at its own size, deep enough to fill it, with
    // a name far wider than the list.
    const QString longName(120, QLatin1Char('w'));
    QVERIFY(makeTree(tmp->path(), {"music/alpha/folder/deep/" + longName + "/", "music/alpha/folder/deep/x/"}));
    QWidget window;
    DirListBox dir(&window);
    dir.setGeometry(ui::rect(240, 1800, 2415, 1140));
    window.resize(ui::px(3000), ui::px(3200));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(dir.setPath(at("music/alpha/folder/deep")));
    QVERIFY(dir.count() >= 7);
    QCoreApplication::processEvents();

    QVERIFY(!dir.horizontalScrollBar()->isVisible());
    int whole = 0;
    for (int i = 0; i < dir.count(); ++i) {
        if (dir.viewport()->rect().contains(dir.visualItemRect(dir.item(i))))
            ++whole;
    }
    QVERIFY2(whole >= 4, qPrintable(QStringLiteral("%1 whole rows of %2 px in %3 px")
                                        .arg(whole)
                                        .arg(dir.visualItemRect(dir.item(0)).height())
                                        .arg(dir.viewport()->height())));
    // Rows still hold a line of the list's text.
    QVERIFY(dir.visualItemRect(dir.item(0)).height() >= dir.fontMetrics().height());

    // The long name is cut at the edge, and the list does not scroll sideways.
    const int row = int(texts(dir).indexOf(longName));
    QVERIFY(row > 0);
    dir.scrollToItem(dir.item(row));
    QCOMPARE(dir.horizontalScrollBar()->value(), 0);
    QVERIFY(!dir.horizontalScrollBar()->isVisible());
    QCOMPARE(dir.item(row)->toolTip(), at("music/alpha/folder/deep/" + longName));
}

void TestBrowseLists::openEntry_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("opened");
    QTest::newRow("double-click a subfolder") << false << "folder"
                                              << "music/alpha/folder";
    QTest::newRow("Enter on a subfolder") << true << "情歌集"
                                          << "music/alpha/情歌集";
    QTest::newRow("double-click the drive's root") << false << "ROOT"
                                                   << "";
    QTest::newRow("Enter on the parent") << true << "music"
                                         << "music";
}

void TestBrowseLists::openEntry()
{
    QFETCH(bool, byKey);
    QFETCH(QString, entry);
    QFETCH(QString, opened);
    DirListBox dir;
    dir.resize(200, 400);
    dir.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dir));
    QVERIFY(dir.setPath(at("music/alpha")));
    QSignalSpy changed(&dir, &DirListBox::Change);
    QSignalSpy failed(&dir, &DirListBox::unreadable);

    const QList<QListWidgetItem *> found =
        dir.findItems(entry == "ROOT" ? root : entry, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    if (byKey) {
        dir.setCurrentItem(found.first());
        QTest::keyClick(&dir, Qt::Key_Return);
    } else {
        QTest::mouseDClick(dir.viewport(), Qt::LeftButton, {},
                           dir.visualItemRect(found.first()).center());
    }
    const QString expected = opened.isEmpty() ? root : at(opened);
    QCOMPARE(dir.Path(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(dir.entryPath(dir.pathRow()), expected);
}

void TestBrowseLists::unreadableFolderLeavesList_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no permission") << "seam";
    QTest::newRow("removed after it was listed") << "removed";
    QTest::newRow("a file, not a folder") << "file";
}

// Opening a folder that cannot be read reports it and leaves the list as it
// was. Permissions stop nothing for root, so the seam refuses the folder;
// a folder removed from disk and a file in a folder's place are real.
void TestBrowseLists::unreadableFolderLeavesList()
{
    QFETCH(QString, how);
    DirListBox dir;
    dir.resize(200, 400);
    dir.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dir));
    QVERIFY(dir.setPath(at("music")));
    const QStringList before = texts(dir);
    QSignalSpy changed(&dir, &DirListBox::Change);
    QSignalSpy failed(&dir, &DirListBox::unreadable);

    QString target = at("music/Beta");
    if (how == "seam") {
        fake->makeUnreadable(target);
    } else if (how == "removed") {
        QVERIFY(QDir(target).removeRecursively());
    } else {
        target = at("music/z.mpg");
        QVERIFY(!dir.setPath(target));
        QCOMPARE(dir.Path(), at("music"));
        QCOMPARE(texts(dir), before);
        QCOMPARE(changed.count(), 0);
        return;
    }
    QListWidgetItem *item = dir.findItems("Beta", Qt::MatchExactly).value(0);
    QVERIFY(item);
    QTest::mouseDClick(dir.viewport(), Qt::LeftButton, {}, dir.visualItemRect(item).center());

    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), target);
    QCOMPARE(dir.Path(), at("music"));
    QCOMPARE(texts(dir), before);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!dir.setPath(target));
    QCOMPARE(dir.Path(), at("music"));
}

void TestBrowseLists::fileListNamesAndSelection()
{
    FileListBox files;
    QSignalSpy pathChanged(&files, &FileListBox::PathChange);
    QVERIFY(files.setPath(at("music/alpha")));
    QCOMPARE(files.Path(), at("music/alpha"));
    QCOMPARE(pathChanged.count(), 1);
    // Every file, any extension, in name order whatever the case; no
    // folders and no hidden files.
    QCOMPARE(texts(files), QStringList({"a.mpg", "B.mpg", "c.MP3", "情歌.mpg"}));
    QCOMPARE(files.ListCount(), 4);
    QCOMPARE(files.List(2), QStringLiteral("c.MP3"));
    QCOMPARE(files.List(9), QString());
    QCOMPARE(files.FileName(), QString());

    QVERIFY(files.setFileName("情歌.mpg"));
    QCOMPARE(files.FileName(), QStringLiteral("情歌.mpg"));
    QCOMPARE(files.currentRow(), 3);
    // A name the list does not show selects nothing.
    QVERIFY(!files.setFileName("alpha"));
    QCOMPARE(files.FileName(), QString());
    QVERIFY(!files.setFileName("b.mpg")); // names are exact
    QVERIFY(files.setFileName("B.mpg"));
    QVERIFY(!files.setFileName(QString()));
    QCOMPARE(files.FileName(), QString());

    // Another folder: its names, and nothing selected.
    files.setFileName("a.mpg");
    QVERIFY(files.setPath(at("music")));
    QCOMPARE(texts(files), QStringList({"z.mpg"}));
    QCOMPARE(files.FileName(), QString());
    QCOMPARE(pathChanged.count(), 2);
    QVERIFY(files.setPath(at("music")));
    QCOMPARE(pathChanged.count(), 2);
}

void TestBrowseLists::fileListDoubleClick()
{
    FileListBox files;
    files.resize(200, 300);
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QVERIFY(files.setPath(at("music/alpha")));
    QSignalSpy dbl(&files, &FileListBox::DblClick);

    // Below the last name there is no file to double-click.
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {},
                       QPoint(10, files.viewport()->height() - 3));
    QCOMPARE(dbl.count(), 0);

    const QRect second = files.visualItemRect(files.item(1));
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(files.FileName(), QStringLiteral("B.mpg"));
}

void TestBrowseLists::unreadableFolderLeavesFileList()
{
    FileListBox files;
    QVERIFY(files.setPath(at("music/alpha")));
    files.setFileName("c.MP3");
    QSignalSpy pathChanged(&files, &FileListBox::PathChange);
    fake->makeUnreadable(at("music/Beta"));
    QVERIFY(!files.setPath(at("music/Beta")));
    QVERIFY(!files.setPath(at("nowhere")));
    QCOMPARE(files.Path(), at("music/alpha"));
    QCOMPARE(files.ListCount(), 4);
    QCOMPARE(files.FileName(), QStringLiteral("c.MP3"));
    QCOMPARE(pathChanged.count(), 0);
}

void TestBrowseLists::driveList()
{
    const QString other = at("music");
    fake->addDrive(other);
    DriveListBox drives;
#ifndef Q_OS_WIN
    QCOMPARE(drives.itemData(0).toString(), QStringLiteral("/"));
    QCOMPARE(drives.Drive(), QStringLiteral("/"));
#endif
    // A drive shows its root and its label.
    const int labelled = drives.findData(root);
    QVERIFY(labelled >= 0);
    QCOMPARE(drives.itemText(labelled), root + QStringLiteral("  [测试]"));
    QCOMPARE(drives.itemText(drives.findData(other)), other);

    QSignalSpy changed(&drives, &DriveListBox::Change);
    QVERIFY(drives.setDrive(root));
    QCOMPARE(drives.Drive(), root);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!drives.setDrive(at("not a drive")));
    QCOMPARE(drives.Drive(), root);
    // Choosing with the keyboard is a change too.
    drives.setCurrentIndex(0);
    changed.clear();
    QTest::keyClick(&drives, Qt::Key_Down);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(drives.Drive(), drives.itemData(1).toString());

    // Reading the drives again keeps the current one and says nothing.
    QVERIFY(drives.setDrive(other));
    changed.clear();
    drives.refresh();
    QCOMPARE(drives.Drive(), other);
    QCOMPARE(changed.count(), 0);
}

void TestBrowseLists::driveListLosesItsDrive()
{
    DriveListBox drives;
    QVERIFY(drives.setDrive(root));
    QSignalSpy changed(&drives, &DriveListBox::Change);
    fake->removeDrives(); // unmounted
    drives.refresh();
    QCOMPARE(drives.findData(root), -1);
    QCOMPARE(drives.currentIndex(), 0);
    QCOMPARE(changed.count(), 1);
}

void TestBrowseLists::pathHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("isRoot");
    QTest::addColumn<QString>("joined"); // path joined with "a.mpg"
#ifdef Q_OS_WIN
    QTest::newRow("root") << "C:\\"
                          << "" << true << "C:\\a.mpg";
    QTest::newRow("top folder") << "C:\\KTV"
                                << "C:\\" << false << "C:\\KTV\\a.mpg";
    QTest::newRow("deeper") << "C:\\KTV\\情歌"
                            << "C:\\KTV" << false << "C:\\KTV\\情歌\\a.mpg";
#else
    QTest::newRow("root") << "/"
                          << "" << true << "/a.mpg";
    QTest::newRow("top folder") << "/ktv"
                                << "/" << false << "/ktv/a.mpg";
    QTest::newRow("deeper") << "/ktv/情歌"
                            << "/ktv" << false << "/ktv/情歌/a.mpg";
    QTest::newRow("trailing separator") << "/ktv/情歌/"
                                        << "/ktv" << false << "/ktv/情歌/a.mpg";
    QTest::newRow("relative name") << "ktv"
                                   << "" << false << "ktv/a.mpg";
#endif
}

void TestBrowseLists::pathHelpers()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QFETCH(bool, isRoot);
    QFETCH(QString, joined);
    QCOMPARE(fs::parentOf(path), parent);
    QCOMPARE(fs::isRoot(path), isRoot);
    QCOMPARE(fs::join(path, "a.mpg"), joined);
}

void TestBrowseLists::driveOfTakesLongestRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::newRow("on the volume") << "/mnt/usb/songs"
                                   << "/mnt/usb";
    QTest::newRow("the volume's root") << "/mnt/usb"
                                       << "/mnt/usb";
    QTest::newRow("on a deeper volume") << "/mnt/usb/disc/a"
                                        << "/mnt/usb/disc";
    QTest::newRow("name that only starts alike") << "/mnt/usbx/songs"
                                                 << "/";
    QTest::newRow("elsewhere") << "/home"
                               << "/";
}

void TestBrowseLists::driveOfTakesLongestRoot()
{
#ifdef Q_OS_WIN
    QSKIP("Drive roots here are Linux paths");
#endif
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QCOMPARE(fs::driveOf(path, {{"/mnt/usb/disc", ""}, {"/mnt/usb", ""}}), drive);
}

void TestBrowseLists::realListing()
{
    fs::FileSystem real;
    QVERIFY(!real.list(at("missing")));
    QVERIFY(!real.list(at("music/z.mpg")));
    QVERIFY(!real.list(QString()));
    const auto empty = real.list(at("music/Beta"));
    QVERIFY(empty); // empty but readable
    QVERIFY(empty->folders.isEmpty() && empty->files.isEmpty());
    // A link to a folder is a folder; a broken link is listed as a file.
    QVERIFY(QFile::link(at("music/alpha"), at("music/Beta/linked")));
    QVERIFY(QFile::link(at("music/gone"), at("music/Beta/broken")));
    const auto links = real.list(at("music/Beta"));
    QVERIFY(links);
    QCOMPARE(links->folders, QStringList({"linked"}));
    QCOMPARE(links->files, QStringList({"broken"}));
}

// A folder and a file whose names are GBK bytes, as discs from Chinese
// Windows carry them: shown readable, kept as the bytes that reach them.
void TestBrowseLists::namesThatAreNotUtf8()
{
    const QByteArray folder = QFile::encodeName(at("music")) + "/\xb8\xe8\xc7\xfa"; // 歌曲
    const QByteArray song = folder + "/\xd4\xc2\xb9\xe2.mp4";                       // 月光.mp4
    QVERIFY(rawtree::put(song));
    auto removeRaw = qScopeGuard([&] { rawtree::remove(folder); });

    DirListBox dir;
    dir.resize(200, 400);
    dir.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dir));
    QVERIFY(dir.setPath(at("music")));
    QCOMPARE(texts(dir), QStringList({root, "music", "alpha", "Beta", "情歌", "歌曲"}));
    const int row = int(texts(dir).indexOf("歌曲"));
    QCOMPARE(nativename::toBytes(dir.entryPath(row)), folder);
    QCOMPARE(dir.item(row)->toolTip(), at("music/歌曲"));
    QTest::mouseDClick(dir.viewport(), Qt::LeftButton, {}, dir.visualItemRect(dir.item(row)).center());
    QCOMPARE(nativename::toBytes(dir.Path()), folder);
    QCOMPARE(texts(dir).mid(2), QStringList({"歌曲"}));

    FileListBox files;
    QVERIFY(files.setPath(dir.Path()));
    QCOMPARE(texts(files), QStringList({"月光.mp4"}));
    files.setCurrentRow(0);
    QCOMPARE(nativename::toBytes(files.FileName()), QByteArray("\xd4\xc2\xb9\xe2.mp4"));
    QCOMPARE(nativename::toBytes(files.List(0)), QByteArray("\xd4\xc2\xb9\xe2.mp4"));
    QCOMPARE(nativename::toBytes(fs::join(files.Path(), files.FileName())), song);
    // Chosen by the name's lossless text, not by the text it shows as.
    QVERIFY(!files.setFileName("月光.mp4"));
    QVERIFY(files.setFileName(files.List(0)));
}

void TestBrowseLists::folderThatDoesNotAnswer_data()
{
    QTest::addColumn<bool>("fileList");
    QTest::newRow("folder list") << false;
    QTest::newRow("file list") << true;
}

// A folder whose listing never comes counts as unreadable once the time
// limit has passed; the window's timers keep running meanwhile, and asking
// again while the first read is still stuck fails at once.
void TestBrowseLists::folderThatDoesNotAnswer()
{
    QFETCH(bool, fileList);
    fs::folderLimitMs = 300;
    DirListBox dir;
    FileListBox files;
    QVERIFY(dir.setPath(at("music")));
    QVERIFY(files.setPath(at("music/alpha")));
    const QStringList dirsBefore = texts(dir), filesBefore = texts(files);
    auto setPath = [&](const QString &path) {
        return fileList ? files.setPath(path) : dir.setPath(path);
    };
    fake->hang(at("music/Beta"));
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!setPath(at("music/Beta")));
    const qint64 first = clock.elapsed();
    QVERIFY2(first >= 280 && first < 1500, qPrintable(QString::number(first)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(fake->hanging(), 1);
    QCOMPARE(texts(dir), dirsBefore);
    QCOMPARE(texts(files), filesBefore);

    clock.restart();
    QVERIFY(!setPath(at("music/Beta")));
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(fake->hanging(), 1); // no second reader stuck

    // Answering again: read as any folder.
    fake->release();
    QTRY_VERIFY(setPath(at("music/Beta")));
    QCOMPARE(fileList ? files.Path() : dir.Path(), at("music/Beta"));
}

// The drive list is there at once; a drive whose check never answers shows
// as not ready after the time limit, and the others as they answered.
void TestBrowseLists::driveThatDoesNotAnswer()
{
    fs::drivesLimitMs = 300;
    const QString dead = at("dead");
    fake->addDrive(dead, QStringLiteral("网络"));
    fake->hang(dead);
    QElapsedTimer clock;
    clock.start();
    DriveListBox drives;
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    const int row = drives.findData(dead);
    QVERIFY(row > 0);
    QVERIFY(drives.checking());
    QCOMPARE(drives.itemText(row), dead + QStringLiteral("  [网络]"));
    QTRY_VERIFY_WITH_TIMEOUT(!drives.checking(), 2000);
    QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(drives.itemText(row), dead + QStringLiteral("  [未就绪]"));
    QCOMPARE(drives.itemText(drives.findData(root)), root + QStringLiteral("  [测试]"));

    // Another list while the check is still stuck: not ready from the start,
    // and no second check waits on the drive.
    DriveListBox again;
    QCOMPARE(again.itemText(again.findData(dead)), dead + QStringLiteral("  [未就绪]"));
    QTRY_VERIFY_WITH_TIMEOUT(!again.checking(), 2000);
    QCOMPARE(fake->hanging(), 1);
    fake->release();
}

QTEST_MAIN(TestBrowseLists)
#include "tst_browselists.moc"
