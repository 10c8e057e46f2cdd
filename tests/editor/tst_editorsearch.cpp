#include "editor/browselists.h"
#include "editor/editorwidgets.h"
#include "editorrig.h"
#include "platform/filesystemwait.h"
#include "platform/nativename.h"

#include "rawtree.h"

#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Module1;

namespace {

const QString busy = QStringLiteral("请稍候,正在搜索...");
const QString ready = QStringLiteral("就绪");

QString found(int count)
{
    return QStringLiteral("已搜索到%1个文件").arg(count);
}

// Types text into a field as an input method commits it (QTest types
// Latin-1 only).
void type(QLineEdit *field, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field, &commit);
}

// Runs step(n) on the n-th tick of a zero timer that comes while a search of
// the editor is walking (panel 1 busy), that is from inside the walk's event
// processing, as a user's click would.
class DuringWalk {
public:
    DuringWalk(FrmEdit *edit, std::function<void(int)> step) : m_edit(edit), m_step(std::move(step))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_edit && m_edit->StatusBar1->panelText(1) == busy)
                m_step(++ticks);
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    int ticks = 0;

private:
    QPointer<FrmEdit> m_edit;
    std::function<void(int)> m_step;
    QTimer m_timer;
};

// Counts the paints of a widget and the text panel 2 showed at each.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(StatusBar *bar) : m_bar(bar) { bar->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_bar->panelText(1) == busy)
            shown << m_bar->panelText(2);
        return false;
    }
    QStringList shown; // panel 2 at each paint during a walk

private:
    StatusBar *m_bar;
};

} // namespace

// The song search through the real editor: clicks and keys on temporary
// folder trees, the walk observed through the status bar and the search's
// folder layer.
class TestEditorSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileListFollowsMatches_data();
    void fileListFollowsMatches();
    void noMatchLeavesFileList();
    void addingAFoundFileGivesItsPath();
    void panelsDuringAndAfter();
    void startedBy_data();
    void startedBy();
    void secondSearchMidWalk();
    void closedMidWalk_data();
    void closedMidWalk();
    void unreadableFolder();
    void linkLoop();
    void repaintsAndTakesInputDuringWalk();
    void hiddenEntriesAreLeftOut();
    void foundInFolderNamedInGbk();
    void folderThatDoesNotAnswer();

private:
    QString at(const QString &relative) const
    {
        return relative == "." ? root : native(tmp->path() + '/' + relative);
    }
    FrmEdit *openAt(const QString &relative);
    QStringList reads() const { return rig->fake.reads(); }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<EditorRig> rig;
    QString root;
};

void TestEditorSearch::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    root = native(QDir::cleanPath(tmp->path()));
    rig = std::make_unique<EditorRig>();
}

void TestEditorSearch::cleanup()
{
    fs::folderLimitMs = 2000;
    rig.reset();
    tmp.reset();
}

FrmEdit *TestEditorSearch::openAt(const QString &relative)
{
    FrmEdit *e = rig->open();
    if (e && e->Dir1->setPath(at(relative)))
        return e;
    return nullptr;
}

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

// A second search clicked while the first walks (after the user moved the
// folder list and typed another keyword) runs to its end; the first then
// goes on over its own folder with its own keyword and has the last word.
void TestEditorSearch::secondSearchMidWalk()
{
    QVERIFY(makeTree(root, {"first/x1.mp3", "first/x2.mp3", "first/x3.mp3", "second/mp3 现场.avi",
                            "other/q/s1.wav", "other/q/s2.wav", "other/q/s3.txt"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    bool nestedRan = false;
    QString nestedFiles, nestedPanels[4];
    DuringWalk during(e, [&](int tick) {
        if (tick != 2)
            return;
        QVERIFY(e->Dir1->setPath(at("other")));
        e->Text1->setText("wav");
        QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
        nestedRan = true;
        nestedFiles = e->File1->Path();
        for (int i = 1; i <= 3; ++i)
            nestedPanels[i] = e->StatusBar1->panelText(i);
    });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QVERIFY(nestedRan);
    QCOMPARE(nestedFiles, at("other/q"));
    QCOMPARE(nestedPanels[1], ready);
    QCOMPARE(nestedPanels[2], at("other"));
    QCOMPARE(nestedPanels[3], found(3));

    QCOMPARE(e->File1->Path(), at("second"));
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), at("other")); // the folder list as it now is
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
    QCOMPARE(e->Dir1->Path(), at("other"));
    // The next search starts where the folder list is.
    QCOMPARE(e->songSearch.searchroot.Path, at("other"));
}

void TestEditorSearch::closedMidWalk_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("nested"); // closed while a second search runs inside
    for (bool nested : {false, true}) {
        const char *n = nested ? ", inside a second search" : "";
        QTest::addRow("close button%s", n) << "button" << nested;
        QTest::addRow("Esc%s", n) << "esc" << nested;
        QTest::addRow("close box%s", n) << "box" << nested;
        QTest::addRow("main window closed%s", n) << "main" << nested;
    }
}

// The editor closed from inside the walk: the walk reads no further folder
// and touches nothing of the closed editor (run under AddressSanitizer), and
// the editor opened again searches afresh.
void TestEditorSearch::closedMidWalk()
{
    QFETCH(QString, how);
    QFETCH(bool, nested);
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << QStringLiteral("f%1/a.mp3").arg(i) << QStringLiteral("f%1/b.avi").arg(i);
    QVERIFY(makeTree(root, files));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    rig->fake.clearReads();
    QPointer<FrmEdit> edit(e);
    qsizetype readsAtClose = -1;
    int depth = 0;
    // A timer's slot does not run again inside itself: the close inside the
    // second search comes from a timer of its own.
    std::unique_ptr<DuringWalk> closer;
    auto closeAt = [&](int when) {
        return [&, when](int tick) {
            if (tick != when || readsAtClose >= 0)
                return;
            QCOMPARE(depth, nested ? 1 : 0);
            readsAtClose = reads().size();
            if (how == "button")
                QTest::mouseClick(e->Command1, Qt::LeftButton);
            else if (how == "esc")
                QTest::keyClick(e->Text1, Qt::Key_Escape);
            else if (how == "box")
                e->close();
            else
                rig->main->close();
        };
    };
    DuringWalk during(e, [&](int tick) {
        if (!nested) {
            closeAt(6)(tick);
        } else if (tick == 3) {
            closer = std::make_unique<DuringWalk>(e, closeAt(3));
            ++depth;
            QTest::mouseClick(e->CmdSearch, Qt::LeftButton); // ends with the close
            --depth;
        }
    });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QVERIFY(readsAtClose > 0);
    QCOMPARE(reads().size(), readsAtClose);
    QVERIFY(readsAtClose < 41);
    QCOMPARE(rig->edit(), nullptr);
    QTRY_VERIFY(edit.isNull());
    if (how == "main")
        return;

    FrmEdit *again = openAt(".");
    QVERIFY(again);
    QCOMPARE(again->StatusBar1->panelText(1), QString());
    rig->fake.clearReads();
    again->Text1->setText("mp3");
    QTest::mouseClick(again->CmdSearch, Qt::LeftButton);
    QCOMPARE(again->StatusBar1->panelText(1), ready);
    QCOMPARE(again->StatusBar1->panelText(3), found(2));
    // Both walks over all 41 folders (the file list reads some again).
    const QStringList after = reads();
    QCOMPARE(after.count(root), 2);
    for (int i = 0; i < 40; ++i)
        QVERIFY(after.count(at(QStringLiteral("f%1").arg(i))) >= 2);
}

// We run as root, where permissions stop nothing: the fake file system
// refuses "bad" as an unreadable folder would be refused.
void TestEditorSearch::unreadableFolder()
{
    QVERIFY(makeTree(root, {"bad/song.mp3", "bad/deeper/x.mp3", "good/song.mp3", "top.txt"}));
    rig->fake.makeUnreadable(at("bad"));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    QStringList seen;
    DuringWalk during(e, [&](int) { seen << e->StatusBar1->panelText(2); });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->File1->Path(), at("good"));
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.filter("/bad/"), QStringList());
    QVERIFY(!reads().contains(at("bad/deeper")));
    QVERIFY(rig->messages.isEmpty());

    // The starting folder itself: nothing looked at, the file list and its
    // count as they were.
    QVERIFY(makeTree(root, {"good/two.mp3"}));
    QVERIFY(e->Dir1->setPath(at("good")));
    rig->fake.clearReads();
    rig->fake.makeUnreadable(at("good"));
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), at("good"));
    QCOMPARE(e->File1->Path(), at("good"));
    QCOMPARE(e->StatusBar1->panelText(3), found(2));
    QCOMPARE(reads(), QStringList(2, at("good")));
}

// Links back up the tree and to the folder itself: the walk ends, each
// file looked at once per walk.
void TestEditorSearch::linkLoop()
{
    QVERIFY(makeTree(root, {"a/song.mp3", "a/b/x.txt"}));
    QCOMPARE(::symlink("../..", QFile::encodeName(at("a/b/up")).constData()), 0);
    QCOMPARE(::symlink(".", QFile::encodeName(at("a/here")).constData()), 0);
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    rig->fake.clearReads();
    QStringList seen;
    DuringWalk during(e, [&](int) { seen << e->StatusBar1->panelText(2); });
    e->Text1->setText("mp3");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->File1->Path(), at("a"));
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
    // Two walks over three real folders, each reaching the two links once
    // and going no further through them (the file list reads "a" as well).
    const QStringList read = reads();
    for (const QString &folder : {root, at("a/b"), at("a/b/up"), at("a/here")})
        QCOMPARE(read.count(folder), 2);
    QVERIFY(read.count(at("a")) >= 2);
    QCOMPARE(read.filter("/up/") + read.filter("/here/"), QStringList());
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()),
             QSet<QString>({at("a/song.mp3"), at("a/b/x.txt")}));
}

// On a slow disc, with the editor's own event interval: the status bar
// repaints with the walk's progress, and a key typed meanwhile is taken
// before the search ends.
void TestEditorSearch::repaintsAndTakesInputDuringWalk()
{
    QStringList files;
    for (int i = 0; i < 100; ++i)
        files << QStringLiteral("歌手%1/歌%1.mpg").arg(i) << QStringLiteral("歌手%1/x.txt").arg(i);
    QVERIFY(makeTree(root, files));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    // About 3 ms for each folder read.
    rig->fake.setReadDelay(3);
    PaintSpy paints(e->StatusBar1);
    // A key pressed as the walk begins.
    DuringWalk during(e, [&](int tick) {
        if (tick == 1)
            QCoreApplication::postEvent(
                e->txtListName, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "A"));
    });
    QString panelAtKey;
    QObject::connect(e->txtListName, &QLineEdit::textChanged,
                     [&] { panelAtKey = e->StatusBar1->panelText(1); });
    e->txtListName->setText("歌");
    e->Text1->setText("mpg");
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);

    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(3), found(2));
    QCOMPARE(panelAtKey, busy);
    QCOMPARE(rig->main->fraList->title(), QString("歌A"));
    // About 600 ms of walking, events every 15 ms or so; with no events during
    // the walk there would be no paint at all while it says it is busy.
    QVERIFY2(paints.shown.size() >= 5, qPrintable(QString::number(paints.shown.size())));
    const QSet<QString> distinct(paints.shown.begin(), paints.shown.end());
    QVERIFY2(distinct.size() >= 4, qPrintable(QString::number(distinct.size())));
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

// A folder whose listing never comes: the search gives up on it after the
// time limit and goes on, the window's timers ticking meanwhile; the second
// walk does not wait for it again.
void TestEditorSearch::folderThatDoesNotAnswer()
{
    fs::folderLimitMs = 300;
    QVERIFY(makeTree(root, {"a/song.mp3", "slow/x.mp3", "slow/deeper/y.mp3", "top.txt"}));
    FrmEdit *e = openAt(".");
    QVERIFY(e);
    rig->fake.hang(at("slow"));
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    e->Text1->setText("mp3");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 280 && took < 1500, qPrintable(QString::number(took)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->File1->Path(), at("a"));
    QCOMPARE(e->StatusBar1->panelText(3), found(1));
    QCOMPARE(rig->fake.hanging(), 1);
    QVERIFY(!rig->fake.reads().contains(at("slow/deeper")));
    QVERIFY(rig->messages.isEmpty());
    rig->fake.release();
}

QTEST_MAIN(TestEditorSearch)
#include "tst_editorsearch.moc"
