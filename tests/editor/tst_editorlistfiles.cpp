// The editor's play-list files: opened, saved, and the save refused or failed.
#include "editor/editorwidgets.h"
#include "editortree.h"
#include "playlist/codepage.h"
#include "playlist/listview.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Module1;

// Clicks the editor's open and save buttons and checks what becomes of the list, its name and the
// files on disk. The file dialogs are answered from rig->answers, which a test fills before it
// clicks; the dialogs asked for and the message boxes shown are then read back from rig->requests
// and rig->messages. Most checks look at both the editor and the main window, because the two show
// the same list and name. The fixture is set up and torn down around each data row, so rows do not
// see one another's files.
class TestEditorListFiles : public QObject {
    Q_OBJECT
private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }
    void openList_data();
    void openList();
    void openListCancelledKeepsEdits();
    void saveListUnderExactName();
    void saveCancelledWritesNothing();
    void saveFailedKeepsName_data();
    void saveFailedKeepsName();
    void saveMessages_data();
    void saveMessages();

private:
    QString at(const QString &relative) const { return fx.at(relative); }
    FrmEdit *openAt(const QString &relative) { return fx.openAt(relative); }
    void addByDoubleClick(FrmEdit *e, const QString &name) { fx.addByDoubleClick(e, name); }

    EditorTree fx;
    // These refer to the fixture's pointers, not to what they point at, so they follow whatever
    // setUp() and tearDown() put there. fx has to be declared above them, as members are
    // initialised in order of declaration.
    std::unique_ptr<EditorRig> &rig = fx.rig;
    std::unique_ptr<QTemporaryDir> &tmp = fx.tmp;
};

void TestEditorListFiles::openList_data()
{
    QTest::addColumn<QStringList>("answers"); // "" cancels
    QTest::addColumn<QString>("name");        // of the list, after the last
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("boxes");
    QTest::newRow("chosen") << QStringList({"lists/老歌.drb"}) << "老歌" << 2 << 0;
    // Nothing read: nothing renamed.
    QTest::newRow("cancelled first dialog") << QStringList({""}) << "未命名列表" << 0 << 0;
    // Two clicks: the first reads the list, the second is cancelled and must leave both name and
    // rows alone.
    QTest::newRow("cancelled after a choice")
        << QStringList({"lists/老歌.drb", ""}) << "老歌" << 2 << 0;
    QTest::newRow("missing file") << QStringList({"lists/没有.drb"}) << "未命名列表" << 0 << 1;
    // A file that is no list costs one message box, and the two rows from the first choice stay.
    QTest::newRow("a movie after a choice")
        << QStringList({"lists/老歌.drb", "KTV/movie.mpg"}) << "老歌" << 2 << 1;
}

void TestEditorListFiles::openList()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(int, boxes);
    const QStringList entries{at("KTV/a.mpg"), at("KTV/情歌.mpg")};
    QFile file(tmp->filePath("lists/老歌.drb"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(listFileBytes(entries));
    // Closing writes out what is buffered, so the editor reads the whole file.
    file.close();
    // Binary, with carriage returns between its zeros.
    QFile movie(tmp->filePath("KTV/movie.mpg"));
    QVERIFY(movie.open(QIODevice::WriteOnly));
    // Saved lists end each entry with a carriage return, so this data could be split into entries
    // too; the test expects it to be refused instead.
    movie.write(QByteArray::fromHex("000001ba440004000401018967f8000001bb0d0a") + '\r');
    movie.close();

    FrmEdit *e = rig->open();
    QVERIFY(e);
    // Each answer is queued just before its own click, so a row with two answers opens two dialogs
    // in turn. An empty string becomes nullopt, the answer for a cancelled dialog.
    for (const QString &answer : answers) {
        if (answer.isEmpty())
            rig->answers << std::nullopt;
        else
            rig->answers << tmp->filePath(answer);
        QTest::mouseClick(e->cmdOpenList, Qt::LeftButton);
    }
    // A cancelled dialog is counted as well: one request per click.
    QCOMPARE(rig->requests.size(), answers.size());
    QCOMPARE(rig->requests.last().kind, CommonDialog::Kind::Open);
    QCOMPARE(rig->main->CommonDialog1.Filter, listFilter());
    QCOMPARE(e->txtListName->text(), name);
    QCOMPARE(rig->main->fraList->title(), name);
    QCOMPARE(e->List->listCount(), rows);
    // The list keeps full paths while the rows show bare names: KTV/情歌.mpg is shown as 情歌.
    if (rows) {
        QCOMPARE(listfiles, entries);
        QCOMPARE(rowTexts(rig->main->listMain), QStringList({"a", "情歌"}));
    }
    QCOMPARE(rig->messages.size(), boxes);
}

void TestEditorListFiles::openListCancelledKeepsEdits()
{
    const QString list = tmp->filePath("lists/老歌.drb");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(listFileBytes({at("KTV/a.mpg")}));
    file.close();
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    rig->answers << list;
    QTest::mouseClick(e->cmdOpenList, Qt::LeftButton);
    QCOMPARE(e->txtListName->text(), QStringLiteral("老歌"));

    // Edits not saved yet, then "open list" cancelled in both windows: the
    // dialog still names the list, which must not be read again.
    addByDoubleClick(e, "b.mpg");
    addByDoubleClick(e, "情歌.mpg");
    const QStringList edited{at("KTV/a.mpg"), at("KTV/b.mpg"), at("KTV/情歌.mpg")};
    QCOMPARE(listfiles, edited);
    // No answer is queued for these two clicks, which counts as cancelling.
    QTest::mouseClick(e->cmdOpenList, Qt::LeftButton);
    QTest::mouseClick(rig->main->Command1, Qt::LeftButton);
    // One request from the first opening and one from each cancelled click.
    QCOMPARE(rig->requests.size(), 3);
    // A filled FileName is therefore no sign that the user chose something.
    QCOMPARE(rig->main->CommonDialog1.FileName, native(list));
    QCOMPARE(listfiles, edited);
    QCOMPARE(rowTexts(e->List), QStringList({"a", "b", "情歌"}));
    QCOMPARE(rowTexts(rig->main->listMain), QStringList({"a", "b", "情歌"}));
    QCOMPARE(e->txtListName->text(), QStringLiteral("老歌"));
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("老歌"));
    QVERIFY(rig->messages.isEmpty());
}

void TestEditorListFiles::saveListUnderExactName()
{
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    addByDoubleClick(e, "a.mpg");
    addByDoubleClick(e, "情歌.mpg");
    // Set before the click, because the save dialog is offered this text as its file name.
    e->txtListName->setText("情歌");
    rig->answers << tmp->filePath("lists/情歌");
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton);

    QCOMPARE(rig->requests.size(), 1);
    const CommonDialog::Request &r = rig->requests.first();
    QCOMPARE(r.kind, CommonDialog::Kind::Save);
    QCOMPARE(r.fileName, QStringLiteral("情歌")); // the list name is offered
    QVERIFY(r.confirmOverwrite);
    QCOMPARE(rig->main->CommonDialog1.Flags, 18);
    // Exactly the chosen name: no extension added.
    QCOMPARE(QDir(tmp->filePath("lists")).entryList(QDir::Files), QStringList({"情歌"}));
    QFile saved(tmp->filePath("lists/情歌"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The last entry is closed by a carriage return as well, so two entries give two of them.
    QCOMPARE(saved.readAll(), codepage::encode(at("KTV/a.mpg") + '\r' + at("KTV/情歌.mpg") + '\r'));
    QCOMPARE(e->txtListName->text(), QStringLiteral("情歌"));
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("情歌"));
    QVERIFY(rig->messages.isEmpty());
}

void TestEditorListFiles::saveCancelledWritesNothing()
{
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    addByDoubleClick(e, "a.mpg");
    e->txtListName->setText("新列表");
    // A save that took the list's name as a relative path would write into this folder, where the
    // check below would find it.
    QDir::setCurrent(tmp->filePath("lists"));
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton); // the user cancels
    // Moved out before the checks, which return early on failure, so the temporary folder is not
    // the current one when it is removed.
    QDir::setCurrent(QDir::rootPath());
    QCOMPARE(rig->requests.size(), 1);
    QVERIFY(QDir(tmp->filePath("lists")).entryList(QDir::Files).isEmpty());
    QCOMPARE(e->txtListName->text(), QStringLiteral("新列表"));
}

// A save that wrote nothing leaves the list's name as it was, in the editor
// and on the main window's list frame.
void TestEditorListFiles::saveFailedKeepsName_data()
{
    QTest::addColumn<bool>("sizeLimit");
    QTest::newRow("folder missing") << false;
#ifdef Q_OS_LINUX
    // Root ignores permissions, not the file-size limit.
    QTest::newRow("write past the file-size limit") << true;
#endif
}

void TestEditorListFiles::saveFailedKeepsName()
{
    QFETCH(bool, sizeLimit);
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    addByDoubleClick(e, "a.mpg");
    // Each entry is at least 16 characters with its carriage return, so 2000 of them come to
    // 32,000 bytes or more, far over the 4096 allowed below.
    for (int i = 0; i < 2000; ++i)
        addfile(QStringLiteral("/歌曲/很长的名字/%1.mpg").arg(i));
    refreshview(QStringLiteral("List"));
    e->txtListName->setText("我的歌");
    // Either the folder is missing, so the file cannot be created, or the folder is there and the
    // write itself fails.
    const QString target = tmp->filePath(sizeLimit ? "lists/别的" : "gone/别的");
    rig->answers << target;

#ifdef Q_OS_LINUX
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, it lets the write past the limit return an
    // error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (sizeLimit) {
        rlimit small = saved;
        // Just the soft limit is lowered. The hard one stays, so the old value can be put back
        // without privileges.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
#endif
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton);
#ifdef Q_OS_LINUX
    // Put back before any check, since a failed check returns from the function and would leave
    // the limit on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
#endif

    QCOMPARE(rig->requests.size(), 1);
    // Holds for the size limit too: a write that stops partway must leave no cut-off file under
    // the chosen name.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(rig->messages.size(), 1);
    QCOMPARE(rig->messages[0].prompt, "无法保存列表文件:" + native(target));
    // The chosen file's name, 别的, must not have replaced the list's name in either window.
    QCOMPARE(e->txtListName->text(), QStringLiteral("我的歌"));
    QCOMPARE(rig->main->fraList->title(), QStringLiteral("我的歌"));
}

void TestEditorListFiles::saveMessages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<QStringList>("shown");
    // With both missing, both messages come, the one about the name first.
    QTest::newRow("no name, no rows")
        << "" << false << QStringList({"请输入文件名", "请先选择文件"});
    QTest::newRow("no name") << "" << true << QStringList({"请输入文件名"});
    QTest::newRow("no rows") << "歌单" << false << QStringList({"请先选择文件"});
}

void TestEditorListFiles::saveMessages()
{
    QFETCH(QString, name);
    QFETCH(bool, hasRow);
    QFETCH(QStringList, shown);
    FrmEdit *e = openAt("KTV");
    QVERIFY(e);
    if (hasRow)
        addByDoubleClick(e, "a.mpg");
    e->txtListName->setText(name);
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton);

    QStringList prompts;
    // as_const keeps the loop from detaching the shared list, which a range-for over a non-const
    // Qt container may do.
    for (const messagebox::Shown &s : std::as_const(rig->messages)) {
        prompts << s.prompt;
        QCOMPARE(s.title, QStringLiteral("提示"));
        QCOMPARE(s.icon, messagebox::Critical);
    }
    // Compares number and order as well as wording.
    QCOMPARE(prompts, shown);
    QVERIFY(rig->requests.isEmpty()); // no save dialog
}

QTEST_MAIN(TestEditorListFiles)
#include "tst_editorlistfiles.moc"
