// Files dropped from a file manager onto the main window and the editor.
#include "dropping.h"
#include "editorrig.h"
#include "player/drops.h"
#include "playlist/listview.h"
#include "testmedia.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

using namespace Module1;

namespace {

// Drops files, folders and web addresses on the main window and the editor, and checks what
// becomes of the shared song list. A fresh temporary folder and EditorRig are built before each
// test and data row. A test makes real files with file(), turns their paths into URLs with
// filesOf() and sends them to a widget through dragEnter or dropOn. The outcome is read from the
// globals listfiles, curindex and haslist, and from what the rig recorded: player calls, messages
// and dialog requests. Tests that log player calls during setup clear that log before the drop.
QList<QUrl> filesOf(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    return urls;
}

using dropping::dragEnter;
using dropping::dropOn;
using dropping::mimeOf;

// Expected paths go through this before they are compared with listfiles. toNativeSeparators
// changes slashes on Windows alone, so on a system that has mkfifo the path comes back as it was.
QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestDrops : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enterAcceptsLocalFilesOnly_data();
    void enterAcceptsLocalFilesOnly();
    void filesAppendedWithOneRebuild_data();
    void filesAppendedWithOneRebuild();
    void folderAddsItsMediaInNameOrder();
    void listFileOpensAsPlayList_data();
    void listFileOpensAsPlayList();
    void unreadableListFileChangesNothing_data();
    void unreadableListFileChangesNothing();
    void firstDropGivesThePlayerItsFile();
    void dropStopsAtTheLastEntry();

private:
    QWidget *target(bool editor);
    QString file(const QString &name);

    // Declared before rig, so that the rig is destroyed first even when cleanup has not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EditorRig> rig;
};

void TestDrops::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // When this fails, Qt Test skips the test function, so no test runs without its folder.
    QVERIFY(m_dir->isValid());
    rig = std::make_unique<EditorRig>();
}

void TestDrops::cleanup()
{
    // The windows and the player go first, because destroying m_dir deletes the files they may
    // still name.
    rig.reset();
    m_dir.reset();
}

// With true this opens the editor through rig->open(), so the call is a step of the test and not a
// mere lookup. The rig keeps ownership of both widgets.
QWidget *TestDrops::target(bool editor)
{
    if (!editor)
        return rig->main.get();
    return rig->open();
}

// Makes a file holding the single byte x and returns its absolute path, or an empty string when it
// cannot be opened. All these files have the same content, so whether a drop takes one can depend
// on its name but not on its data.
QString TestDrops::file(const QString &name)
{
    const QString path = m_dir->filePath(name);
    // Opening a file for writing does not create its folders, and names such as
    // songs/sub/inner.mpg need them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("x");
    return QFileInfo(path).absoluteFilePath();
}

void TestDrops::enterAcceptsLocalFilesOnly_data()
{
    QTest::addColumn<bool>("editor");
    QTest::addColumn<bool>("local");
    QTest::newRow("main, file") << false << true;
    QTest::newRow("main, web address") << false << false;
    QTest::newRow("editor, file") << true << true;
    QTest::newRow("editor, web address") << true << false;
}

void TestDrops::enterAcceptsLocalFilesOnly()
{
    QFETCH(bool, editor);
    QFETCH(bool, local);
    // Both addresses end in a.mpg, so the name cannot decide the answer: the file: URL must be
    // accepted and the http: one refused.
    const QUrl url = local ? QUrl::fromLocalFile(file(QStringLiteral("a.mpg")))
                           : QUrl(QStringLiteral("http://example.com/a.mpg"));
    QCOMPARE(dragEnter(target(editor), {url}), local);
}

void TestDrops::filesAppendedWithOneRebuild_data()
{
    QTest::addColumn<bool>("editor");
    QTest::newRow("main window") << false;
    QTest::newRow("editor") << true;
}

// Media only (and MP3+G graphics, which play with their sound): other
// files, a lone play list among others, web addresses and missing files are
// left out.
void TestDrops::filesAppendedWithOneRebuild()
{
    QFETCH(bool, editor);
    QWidget *on = target(editor);
    addfile(QStringLiteral("D:\\KTV\\first.mpg"));
    refreshview(QStringLiteral("List"));
    // The setup above may have reached the player. Clearing here makes the empty log at the end
    // speak for the drop alone.
    rig->player->calls.clear();
    const QString b = file(QStringLiteral("b.MKV")), c = file(QStringLiteral("c song.dat"));
    const QString d = file(QStringLiteral("d.CDG")), e = file(QStringLiteral("e.zip"));
    // Eight addresses go in and four stay, in the order dropped. With first.mpg that makes the
    // five entries checked below. b.MKV and d.CDG also show that extensions in capitals are taken.
    dropOn(on, filesOf({b, file(QStringLiteral("notes.txt")), c, d, e, file(QStringLiteral("x.drb")),
                        m_dir->filePath(QStringLiteral("gone.mpg"))}) +
                   QList<QUrl>{QUrl(QStringLiteral("http://example.com/y.mp3"))});
    QCOMPARE(listfiles,
             (QStringList{QStringLiteral("D:\\KTV\\first.mpg"), nativePath(b), nativePath(c),
                          nativePath(d), nativePath(e)}));
    QCOMPARE(rig->main->listMain->listCount(), 5);
    // Appended: the song of the moment is not touched.
    QCOMPARE(rig->player->calls, QStringList());
}

// Into an empty list, the first song dropped becomes the player's file, as
// the list's own commands make it.
void TestDrops::firstDropGivesThePlayerItsFile()
{
    const QString a = file(QStringLiteral("a.mpg")), b = file(QStringLiteral("b.mpg"));
    dropOn(rig->main.get(), filesOf({a, b}));
    QCOMPARE(listfiles, (QStringList{nativePath(a), nativePath(b)}));
    // The whole log is compared, so b.mpg must cause no call, and the drop must do no more than
    // set the file name.
    QCOMPARE(rig->player->calls, QStringList{QStringLiteral("FileName=") + nativePath(a)});
}

void TestDrops::folderAddsItsMediaInNameOrder()
{
    // zeta.cdg comes with zeta.mp3, not as an entry of its own.
    const QStringList names = {QStringLiteral("zeta.mp3"),      QStringLiteral("zeta.cdg"),
                               QStringLiteral("Alpha.mpg"),
                               QStringLiteral("beta.vob"),      QStringLiteral("readme.txt"),
                               QStringLiteral("sub/inner.mpg"), QStringLiteral(".hidden.mpg")};
    // The files are made with zeta first, while the expected list starts with Alpha, so the order
    // of creation cannot pass for the order of names. Of these seven files three are expected: the
    // text file, the one in a subfolder, the hidden one and zeta.cdg are not.
    for (const QString &n : names)
        QVERIFY(!file(QStringLiteral("songs/") + n).isEmpty());
    // Reading a FIFO would hang whoever plays it.
    const QString pipe = m_dir->filePath(QStringLiteral("pipe.mpg"));
    // One FIFO is met while the folder is read and the other is dropped by itself, so both ways
    // into the list are covered. Their names end like media files, which leaves the file type as
    // the ground for refusing them.
    QCOMPARE(::mkfifo(m_dir->filePath(QStringLiteral("songs/pipe.mp3")).toLocal8Bit(), 0600), 0);
    QCOMPARE(::mkfifo(pipe.toLocal8Bit(), 0600), 0);
    const QString single = file(QStringLiteral("one.mp4"));
    // A fresh store: the first drop starts the list.
    dropOn(rig->main.get(), filesOf({m_dir->filePath(QStringLiteral("songs")), pipe, single}));
    const QString songs = m_dir->filePath(QStringLiteral("songs/"));
    QCOMPARE(listfiles,
             (QStringList{nativePath(songs + QStringLiteral("Alpha.mpg")),
                          nativePath(songs + QStringLiteral("beta.vob")),
                          nativePath(songs + QStringLiteral("zeta.mp3")), nativePath(single)}));
    QVERIFY(haslist);
}

void TestDrops::listFileOpensAsPlayList_data()
{
    QTest::addColumn<bool>("editor");
    QTest::newRow("main window") << false;
    QTest::newRow("editor") << true;
}

void TestDrops::listFileOpensAsPlayList()
{
    QFETCH(bool, editor);
    QWidget *on = target(editor);
    addfile(QStringLiteral("/old/entry.mpg"));
    refreshview(QStringLiteral("List"));
    // Any value other than -1 would do: it makes the later check prove that opening the list
    // resets curindex.
    curindex = 5;
    const QStringList entries = {QStringLiteral("/m/一.mpg"), QStringLiteral("/m/two.dat")};
    // The file name and one entry hold Chinese characters, so both the path and the content have
    // to come through intact.
    const QString list =
        TestMedia::writeFile(*m_dir, QStringLiteral("我的歌.drb"), listFileBytes(entries));
    dropOn(on, filesOf({list}));
    // The old entry must be gone: a single list file replaces the list, where media files are
    // appended to it.
    QCOMPARE(listfiles, entries);
    // The title is the file's name without .drb, and both windows must show it whichever of them
    // took the drop.
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("我的歌"));
    QCOMPARE(rig->edit()->txtListName->text(), QStringLiteral("我的歌"));
    QCOMPARE(curindex, qint16(-1));
    QVERIFY(rig->main->Timer1.isActive());
    QCOMPARE(rig->player->FileName(), entries.first());
    QCOMPARE(rig->main->CommonDialog1.FileName, nativePath(list));
    QVERIFY(rig->requests.isEmpty()); // no dialog
}

void TestDrops::unreadableListFileChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("movie bytes") << QStringLiteral("binary");
}

// A dropped list is read as safely as one chosen in the dialog: a pipe nobody
// writes to, an endless device or a binary file comes back at once, with the
// list, its name and the advance as they were.
void TestDrops::unreadableListFileChangesNothing()
{
    QFETCH(QString, kind);
    addfile(QStringLiteral("/old/entry.mpg"));
    refreshview(QStringLiteral("List"));
    // Started by hand, so that finding it active afterwards shows the drop did not stop it.
    rig->main->Timer1.start();
    const QString path = m_dir->filePath(QStringLiteral("bad.drb"));
    // Every kind is made under the same name, bad.drb, so the name promises a list and the content
    // breaks the promise. The binary row passes its length because the data holds a NUL, where a
    // string without a length would end.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        TestMedia::writeFile(*m_dir, QStringLiteral("bad.drb"), QByteArray("a\r\0\x01b\r", 6));
    dropOn(rig->main.get(), filesOf({path}));
    QCOMPARE(listfiles, QStringList{QStringLiteral("/old/entry.mpg")});
    QVERIFY(rig->main->Timer1.isActive());
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("未命名列表"));
    // Opening a list sets curindex to -1, as listFileOpensAsPlayList checks, so 0 shows that no
    // list was opened.
    QCOMPARE(curindex, qint16(0));
}

void TestDrops::dropStopsAtTheLastEntry()
{
    // Leaves room for one entry. With the limit of 32767 named in the message below, the loop adds
    // 32766, a.mpg takes the last place, and b.mpg and c.mpg are the two files left out.
    for (int i = 0; i < maxEntries - 1; ++i)
        addfile(QStringLiteral("/m/%1.mpg").arg(i));
    const QString a = file(QStringLiteral("a.mpg")), b = file(QStringLiteral("b.mpg"));
    dropOn(rig->main.get(), filesOf({a, b, file(QStringLiteral("c.mpg"))}));
    QCOMPARE(listfiles.size(), maxEntries);
    QCOMPARE(listfiles.last(), nativePath(a));
    QCOMPARE(rig->main->listMain->listCount(), maxEntries);
    // What was left out is said.
    QCOMPARE(rig->messages.size(), 1);
    QCOMPARE(rig->messages.at(0).title, QStringLiteral("提示"));
    QCOMPARE(rig->messages.at(0).prompt, QStringLiteral("列表最多32767项，有2个文件未加入。"));
}

QTEST_MAIN(TestDrops)
#include "tst_drops.moc"
