#include "editor/browselists.h"
#include "platform/nativename.h"
#include "searchkit.h"

#include "rawtree.h"
#include "searchtrees.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Module1;

// The song search through the real editor: clicks and keys on temporary
// folder trees, the walk observed through the status bar and the search's
// folder layer.
class TestEditorSearch : public QObject {
    Q_OBJECT
private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }
    void fileListFollowsMatches_data();
    void fileListFollowsMatches();
    void noMatchLeavesFileList();
    void addingAFoundFileGivesItsPath();
    void panelsDuringAndAfter();
    void startedBy_data();
    void startedBy();
    void brokenTree_data();
    void brokenTree();
    void unreadableStart();
    void hiddenEntriesAreLeftOut();
    void foundInFolderNamedInGbk();

private:
    QString at(const QString &relative) const { return fx.at(relative); }
    FrmEdit *openAt(const QString &relative) { return fx.openAt(relative); }
    QStringList reads() const { return fx.reads(); }

    searchkit::Fixture fx;
    std::unique_ptr<EditorRig> &rig = fx.rig;
    QString &root = fx.root;
};

void TestEditorSearch::fileListFollowsMatches_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("folder");   // where the file list ends, below the start
    QTest::addColumn<QString>("selected"); // the file list's FileName then

    QTest::newRow("second walk's match wins")
        << QStringList{"a/song.mp3", "b/mp3 live.avi"} << "mp3"
        << "b"
        << "";
    QTest::newRow("first walk's when the second finds none")
        << QStringList{"a/song.mp3", "a/two.MP3", "b/x.txt"} << "mp3"
        << "a"
        << "";
    QTest::newRow("files before subfolders")
        << QStringList{"s1/y.mp3", "s1/s2/z.mp3", "s1/s2/w.txt"} << "mp3"
        << "s1/s2"
        << "";
    QTest::newRow("starting folder") << QStringList{"x.MP3", "s/readme.txt"} << "mp3"
                                     << "."
                                     << "";
    QTest::newRow("folder name selects its namesake")
        << QStringList{"歌/月亮湾.mpg", "歌/歌", "其他/月亮"} << "月亮"
        << "歌"
        << "歌";
    QTest::newRow("wildcards in the keyword")
        << QStringList{"a/track 7.avi", "b/track x.avi"} << "track #"
        << "a"
        << "";
}

void TestEditorSearch::fileListFollowsMatches()
{
    QFETCH(QStringList, files);
    QFETCH(QString, keyword);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    QVERIFY(makeTree(root, files));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    type(e->Text1, keyword);
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QCOMPARE(e->File1->Path(), at(folder));
    QCOMPARE(e->File1->FileName(), selected);
    QCOMPARE(e->Dir1->Path(), root);
    const int count = int(QDir(at(folder)).entryList(QDir::Files).size());
    QCOMPARE(e->File1->ListCount(), count);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), root);
    QCOMPARE(e->StatusBar1->panelText(3), found(count));
    QCOMPARE(e->songSearch.searchroot.Path, root);
}

// A match lies below the folder list's folder: adding it must store the path
// of the file found, not a name in a folder where it is not.
void TestEditorSearch::addingAFoundFileGivesItsPath()
{
    QVERIFY(makeTree(root, {"华语/邓丽君/月亮代表我的心.mpg", "其他/x.txt"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    type(e->Text1, QStringLiteral("月亮"));
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->File1->Path(), at(QStringLiteral("华语/邓丽君")));
    QCOMPARE(e->Dir1->Path(), root);

    dblClickRow(e->File1, rowOf(e->File1, QStringLiteral("月亮代表我的心.mpg")));
    const QString found = at(QStringLiteral("华语/邓丽君/月亮代表我的心.mpg"));
    QCOMPARE(Module1::listfiles, QStringList{found});
    QVERIFY(QFileInfo(found).isFile());
}

// With no match the file list stays where the last search left it, and the
// count is of what it shows.
void TestEditorSearch::noMatchLeavesFileList()
{
    QVERIFY(makeTree(root, {"a/song.mp3", "a/b.mp3", "a/c.txt", "d/e.avi"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->File1->Path(), at("a"));
    e->File1->setFileName("c.txt");

    QSignalSpy moved(e->File1, &FileListBox::PathChange);
    e->Text1->setText("晴天");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(e->File1->Path(), at("a"));
    QCOMPARE(e->File1->FileName(), QString("c.txt"));
    QCOMPARE(e->StatusBar1->panelText(3), found(3));
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->Dir1->Path(), root);
}

// While it walks, panel 1 says so and panel 2 names a file of the tree;
// at the end panel 2 names the starting folder, whatever came last.
void TestEditorSearch::panelsDuringAndAfter()
{
    const QStringList files{"r.mp3", "a/a1.mp3", "a/a2.avi", "a/x/deep.vob", "b/b1.mpg"};
    QVERIFY(makeTree(root, files));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    for (int panel = 1; panel <= 3; ++panel)
        QCOMPARE(e->StatusBar1->panelText(panel), QString());
    e->songSearch.setEventInterval(0);
    QStringList seen;
    DuringWalk during(e, [&](int) {
        seen << e->StatusBar1->panelText(2);
        QCOMPARE(e->StatusBar1->panelText(3), QString());
    });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QVERIFY(!seen.isEmpty());
    QSet<QString> all;
    for (const QString &f : files)
        all << at(f);
    for (const QString &p : std::as_const(seen))
        QVERIFY2(all.contains(p), qPrintable(p));
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), root);
    QCOMPARE(e->StatusBar1->panelText(3), found(2));
    QCOMPARE(e->File1->Path(), at("a"));
}

void TestEditorSearch::startedBy_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter in the keyword") << "return";
    QTest::newRow("keypad Enter in the list name") << "enter";
    QTest::newRow("click") << "click";
    QTest::newRow("space on the focused button") << "space";
}

void TestEditorSearch::startedBy()
{
    QFETCH(QString, how);
    QVERIFY(makeTree(root, {"老歌/月亮代表我的心.mpg", "新歌/x.txt"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    type(e->Text1, "月亮");
    if (how == "return") {
        QTest::keyClick(e->Text1, Qt::Key_Return);
    } else if (how == "enter") {
        QTest::keyClick(e->txtListName, Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == "click") {
        QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    } else {
        e->CmdSearch->setFocus();
        QTest::keyClick(e->CmdSearch, Qt::Key_Space);
    }
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->File1->Path(), at("老歌"));
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
}

void TestEditorSearch::brokenTree_data()
{
    searchtrees::addRows();
}

// Only the part of the tree that can be read is walked, the window's timers
// tick meanwhile, and the walk ends without a message.
void TestEditorSearch::brokenTree()
{
    QFETCH(SearchTree, tree);
    fs::folderLimitMs = 300;
    const QString top = at("top");
    QVERIFY(searchtrees::build(tree, top, rig->fake));
    FrmEdit *e = openAt("top");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    rig->fake.clearReads();
    QStringList seen;
    DuringWalk during(e, [&](int) { seen << e->StatusBar1->panelText(2); });
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    e->Text1->setText("mp3");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    const qint64 took = clock.elapsed();

    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->File1->Path(), searchtrees::below(top, {tree.folder})[0]);
    QCOMPARE(e->StatusBar1->panelText(3), found(tree.count));
    QStringList distinct(QSet<QString>(seen.begin(), seen.end()).values());
    distinct.sort();
    QCOMPARE(distinct, searchtrees::below(top, tree.seen));
    const QStringList read = reads();
    QCOMPARE(searchtrees::readWhereItMustNot(tree, top, read), QString());
    // Once a walk; the file list reads each folder it is turned to as well.
    QSet<QString> turnedTo;
    for (const QString &file : searchtrees::below(top, tree.seen)) {
        if (file.section(u'/', -1).contains("mp3", Qt::CaseInsensitive))
            turnedTo << file.section(u'/', 0, -2);
    }
    for (const QString &folder : read) {
        QVERIFY2(read.count(folder) <= 2 || turnedTo.contains(folder),
                 qPrintable(folder + " read again in one walk"));
    }
    QVERIFY(rig->messages.isEmpty());
    if (!tree.hanging.isEmpty()) {
        // Given up on after the limit, and not waited for again.
        QVERIFY2(took >= 280 && took < 1500, qPrintable(QString::number(took)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(rig->fake.hanging(), 1);
        rig->fake.release();
    }
}

// We run as root, where permissions stop nothing: the fake file system
// refuses the starting folder. Nothing is looked at, the file list and its
// count stay as they were.
void TestEditorSearch::unreadableStart()
{
    QVERIFY(makeTree(root, {"good/song.mp3", "good/two.mp3"}));
    FrmEdit *e = openAt("good");
    QVERIFY(e);
    e->Text1->setText("mp3");
    rig->fake.clearReads();
    rig->fake.makeUnreadable(at("good"));
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), at("good"));
    QCOMPARE(e->File1->Path(), at("good"));
    QCOMPARE(e->StatusBar1->panelText(3), found(2));
    QCOMPARE(reads(), QStringList(2, at("good")));
}

// One rule for hidden entries: what the lists do not show, the search does
// not find.
void TestEditorSearch::hiddenEntriesAreLeftOut()
{
    QVERIFY(makeTree(root, {".hidden/月亮.mpg", ".hidden/deeper/月亮湾.mpg", "a/.月亮代表.mpg",
                            "a/x.txt", "b/"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    QCOMPARE(rowTexts(e->Dir1).mid(e->Dir1->pathRow() + 1), QStringList({"a", "b"}));
    e->songSearch.setEventInterval(0);
    QStringList seen;
    DuringWalk during(e, [&](int) { seen << e->StatusBar1->panelText(2); });
    type(e->Text1, QStringLiteral("月亮"));
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->File1->Path(), root); // no match: where it was
    QCOMPARE(e->StatusBar1->panelText(3), found(0));
    QCOMPARE(seen.filter("/."), QStringList());
    QVERIFY(rig->fake.reads().filter("/.").isEmpty());

    QVERIFY(e->Dir1->setPath(at("a")));
    QCOMPARE(rowTexts(e->File1), QStringList({"x.txt"}));
}

// A folder and a file named in GBK bytes ("歌曲/月光.mp4" from a Chinese
// Windows disc): found by the name as shown, shown readable in the file
// list, and added as the text whose bytes name the file.
void TestEditorSearch::foundInFolderNamedInGbk()
{
    const QByteArray top = QFile::encodeName(root);
    const QByteArray folder = top + "/\xb8\xe8\xc7\xfa";
    const QByteArray song = folder + "/\xd4\xc2\xb9\xe2.mp4";
    QVERIFY(rawtree::put(song));
    auto removeRaw = qScopeGuard([&] { rawtree::remove(folder); });
    QVERIFY(makeTree(root, {"other/月光 live.txt", "歌曲/readme.txt"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    // The GBK folder shows as 歌曲 beside its UTF-8 namesake.
    QCOMPARE(rowTexts(e->Dir1).count(QStringLiteral("歌曲")), 2);

    type(e->Text1, QStringLiteral("月光"));
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
    QCOMPARE(nativename::toBytes(e->File1->Path()), folder);
    QCOMPARE(rowTexts(e->File1), QStringList({QStringLiteral("月光.mp4")}));

    clickRow(e->File1, 0);
    // With QS_EDITOR_SHOT set, the editor is saved there as it now shows.
    if (const QString shot = qEnvironmentVariable("QS_EDITOR_SHOT"); !shot.isEmpty()) {
        QVERIFY(QTest::qWaitForWindowExposed(e));
        QTest::qWait(200);
        QVERIFY(e->grab().save(shot));
    }
    QCOMPARE(nativename::toBytes(e->File1->FileName()), QByteArray("\xd4\xc2\xb9\xe2.mp4"));
    QCOMPARE(fs::display(e->File1->FileName()), QStringLiteral("月光.mp4"));
    QCOMPARE(nativename::toBytes(Module1::getpath()), song);
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    QCOMPARE(listfiles.size(), 1);
    QCOMPARE(fs::FileSystem::current().openable(listfiles[0]), song);
}

QTEST_MAIN(TestEditorSearch)
#include "tst_editorsearch.moc"
