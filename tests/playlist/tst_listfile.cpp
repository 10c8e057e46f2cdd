/*
 * Drives the "Save" and "Open" commands of the play list and checks the bytes on disk, the list in
 * memory, the rows shown, the player and the message boxes. The list lives in Module1's globals,
 * so init() resets them and links them to fresh views, a fake player and a dialog that takes its
 * answers from a queue. A test queues an answer first, then calls listcmd(), and reads the result
 * from lastoutcome(). Byte-exact expectations matter because a list must survive being saved and
 * opened again under different code pages.
 */
#include "dialoganswers.h"
#include "fakeplayer.h"
#include "fakeviews.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"
#include "platform/nativename.h"
#include "playlist/codepage.h"
#include "playlist/getname.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "playlist/playlistmodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Module1;

namespace {
// A missing file gives a marker text, so it can't be mistaken for an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

class TestListFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saveBytes_data();
    void saveBytes();
    void saveSetsDialogAndUsesExactName();
    void saveOverLongerFileLeavesNoTail();
    void saveCancelledTouchesNothing();
    void saveIntoMissingFolderReports();
    void saveFailingHalfwayKeepsOldFile();
    void unencodableNamesRoundTrip();
    void saveKeepsNamesBytes_data();
    void saveKeepsNamesBytes();
    void open_data();
    void open();
    void openCancelledFirstTimeDoesNothing();
    void openCancelledReadsNothing();
    void openRefusedChangesNothing_data();
    void openRefusedChangesNothing();
    void openStopsAtMaxEntries_data();
    void openStopsAtMaxEntries();

private:
    // Must be called before the listcmd() that opens the dialog; nullopt stands for a cancel.
    void answer(std::optional<QString> name) { queue->answers.append(std::move(name)); }
    void setList(const QStringList &entries);
    QStringList shownRows() const;

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<PlaylistModel> model;
    std::unique_ptr<ListView> listMain;
    std::unique_ptr<ListView> editorList;
    std::unique_ptr<FakePlayer> player;
    std::unique_ptr<DialogAnswers> queue;
    std::unique_ptr<CommonDialog> dialog;
    QList<messagebox::Shown> boxes;
    QString listName;
};

// Runs before each test, and before each row of a table. The links must be filled in after the
// objects exist, since they hold plain pointers to them.
void TestListFile::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    reset();
    // Also done in cleanup(), so a page chosen by one test can't change the bytes expected by the
    // next. Tests that leave the page alone expect GB18030.
    codepage::setName(QString());
    model = std::make_unique<PlaylistModel>();
    listMain = std::make_unique<ListView>(model.get());
    editorList = std::make_unique<ListView>(model.get());
    player = std::make_unique<FakePlayer>();
    queue = std::make_unique<DialogAnswers>();
    dialog = std::make_unique<CommonDialog>();
    queue->attach(*dialog);
    boxes.clear();
    listName = QStringLiteral("情歌");
    // Records each box instead of showing it, so nothing waits for a click and a test can also
    // check that no box came up.
    messagebox::setResponder([this](const messagebox::Shown &s) { boxes.append(s); });
    links().rows = model.get();
    links().player = player.get();
    links().dialog = dialog.get();
    links().editorList = [this] { return editorList.get(); };
    links().listName = [this] { return listName; };
}

// The linked objects are still alive here: they are replaced in the next init() or go with the
// test object.
void TestListFile::cleanup()
{
    reset();
    codepage::setName(QString());
    messagebox::setResponder({});
}

// Appends to whatever the list already holds. openCancelledReadsNothing() relies on this to add an
// entry to an opened list.
void TestListFile::setList(const QStringList &entries)
{
    for (const QString &e : entries)
        addfile(e);
    refreshview(QStringLiteral("List"));
}

// Takes the row count from the view but the text from the model, so a view out of step with its
// model shows up as missing or extra rows.
QStringList TestListFile::shownRows() const
{
    QStringList out;
    for (int i = 0; i < listMain->listCount(); ++i)
        out << model->index(i).data().toString();
    return out;
}

void TestListFile::saveBytes_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two") << QStringList{"D:\\a.mpg", "D:\\b.mpg"}
                         << QByteArray("D:\\a.mpg\rD:\\b.mpg\r");
    // 情歌 in GB18030 (and GBK) is C7E9 B8E8.
    QTest::newRow("chinese") << QStringList{QStringLiteral("D:\\KTV\\情歌.mpg")}
                             << QByteArray("D:\\KTV\\\xC7\xE9\xB8\xE8.mpg\r");
    QTest::newRow("beyond GBK") << QStringList{QStringLiteral("/s/😀.mp3")}
                                << QByteArray("/s/\x94\x39\xFC\x36.mp3\r");
    // One empty entry is a lone carriage return, which is how it differs from an empty list, whose
    // file would have no bytes.
    QTest::newRow("only the empty element") << QStringList{QString()} << QByteArray("\r");
}

void TestListFile::saveBytes()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    // Assigned directly, not through setList(), so that the writer gets exactly these entries, the
    // empty one included.
    listfiles = entries;
    haslist = true;
    const QString target = tmp->filePath(QStringLiteral("out"));
    answer(target);
    listcmd(QStringLiteral("Save"));
    QCOMPARE(readAll(target), bytes);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(lastoutcome(), Outcome::Done);
    // The same bytes must also parse back to the same entries.
    QCOMPARE(parseListFile(bytes), entries);
}

void TestListFile::saveSetsDialogAndUsesExactName()
{
    setList({QStringLiteral("/s/a.mpg")});
    // Cleared so that the 18 found afterwards can only have been set by the command itself.
    dialog->Flags = 0;
    answer(tmp->filePath(QStringLiteral("情歌")));
    listcmd(QStringLiteral("Save"));

    QCOMPARE(queue->requests.size(), 1);
    QCOMPARE(queue->requests[0].kind, CommonDialog::Kind::Save);
    QCOMPARE(queue->requests[0].fileName, QStringLiteral("情歌"));
    QVERIFY(queue->requests[0].confirmOverwrite);
    QCOMPARE(queue->requests[0].nameFilters,
             QStringList{QStringLiteral("Dorabel的列表(*.drb) (*.drb)")});
    QCOMPARE(dialog->Flags, 18);
    QCOMPARE(dialog->FileName, tmp->filePath(QStringLiteral("情歌")));
    // The typed name has no extension and none may be added, so this must be the only file in the
    // folder.
    QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{QStringLiteral("情歌")});
    QCOMPARE(readAll(tmp->filePath(QStringLiteral("情歌"))), QByteArray("/s/a.mpg\r"));
}

void TestListFile::saveOverLongerFileLeavesNoTail()
{
    const QString target = tmp->filePath(QStringLiteral("list.drb"));
    // Far longer than the nine bytes that replace it, so a file overwritten in place without
    // truncation would keep a tail of x's.
    writeAll(target, QByteArray(5000, 'x'));
    setList({QStringLiteral("/s/a.mpg")});
    answer(target);
    listcmd(QStringLiteral("Save"));
    QCOMPARE(readAll(target), QByteArray("/s/a.mpg\r"));
}

void TestListFile::saveCancelledTouchesNothing()
{
    // The offered name is relative, so it names a file in the current folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp->path()));
    writeAll(tmp->filePath(QStringLiteral("情歌")), "keep me");
    setList({QStringLiteral("/s/a.mpg")});
    answer(std::nullopt);
    listcmd(QStringLiteral("Save"));
    // Put back before the checks, because a failing check returns at once and would leave later
    // tests in the temporary folder.
    QDir::setCurrent(before);

    QCOMPARE(readAll(tmp->filePath(QStringLiteral("情歌"))), QByteArray("keep me"));
    QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{QStringLiteral("情歌")});
    QVERIFY(boxes.isEmpty());
    QCOMPARE(lastoutcome(), Outcome::Cancelled);
}

void TestListFile::saveIntoMissingFolderReports()
{
    setList({QStringLiteral("/s/a.mpg")});
    // The folder "gone" is never created, so the file cannot be opened for writing.
    const QString target = tmp->filePath(QStringLiteral("gone/list.drb"));
    answer(target);
    listcmd(QStringLiteral("Save"));

    QVERIFY(!QFile::exists(target));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes[0].icon, messagebox::Critical);
    QVERIFY2(boxes[0].prompt.contains(QDir::toNativeSeparators(target)),
             qPrintable(boxes[0].prompt));
    QCOMPARE(lastoutcome(), Outcome::Failed);
}

void TestListFile::saveFailingHalfwayKeepsOldFile()
{
#ifdef Q_OS_LINUX
    // Root ignores folder permissions, but not the file-size limit: writes
    // past it fail with EFBIG, halfway through the new file.
    const QString target = tmp->filePath(QStringLiteral("big.drb"));
    const QByteArray old("/old/one.mpg\r/old/two.mpg\r");
    writeAll(target, old);
    QStringList many;
    // Each entry takes at least 24 bytes in GB18030, so the list comes to at least 48,000 bytes
    // and is sure to run into the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("/songs/很长的名字/%1.mpg").arg(i);
    setList(many);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, the write returns an error that the
    // program can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    answer(target);
    listcmd(QStringLiteral("Save"));
    // Limit and handler are restored before any check, since a failing check leaves the function
    // and the limit would then hold for every file written later.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(readAll(target), old);
    // Hidden files are listed as well, so a half-written temporary file left behind would be
    // noticed whatever its name.
    QCOMPARE(QDir(tmp->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("big.drb")});
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes[0].icon, messagebox::Critical);
    QCOMPARE(lastoutcome(), Outcome::Failed);
#else
    QSKIP("needs RLIMIT_FSIZE");
#endif
}

void TestListFile::unencodableNamesRoundTrip()
{
    // A code page without Chinese stands in for an ANSI page that lacks a name.
    codepage::setName(QStringLiteral("ISO-8859-1"));
    // The page has é but not 情歌, so one list holds both a name that fits and one that does not.
    const QStringList entries{QStringLiteral("C:\\ktv\\é.mpg"),
                              QStringLiteral("C:\\ktv\\情歌.mpg")};
    const QByteArray bytes = listFileBytes(entries);
    // A question mark is the usual substitute for a character the page lacks; one in the bytes
    // would mean that a name was lost.
    QVERIFY(!bytes.contains('?'));
    QCOMPARE(parseListFile(bytes), entries);
    // Names the page can encode stay in it, without any mark.
    QCOMPARE(listFileBytes({QStringLiteral("C:\\é.mpg")}), QByteArray("C:\\\xE9.mpg\r"));
}

// Names that are not UTF-8 on disk are saved as their own bytes, never as
// replacement characters, and the body has one encoding with the mark, if
// any, only at its start. Read back, GBK bytes give the Chinese text (the
// file is found by its GB18030 bytes) and other bytes stay as they were.
void TestListFile::saveKeepsNamesBytes_data()
{
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("readBack");
    QTest::addColumn<QStringList>("rows");

    // Makes an entry from a name's bytes on disk, keeping even those that are not valid text.
    const auto raw = [](const QByteArray &bytes) { return nativename::fromBytes(bytes); };
    const QByteArray gbk = "/ktv/\xC7\xE9\xB8\xE8.mpg"; // 情歌
    // The literal is split because b, a and d are hex digits: written in one piece, they would be
    // read as part of the escape before them.
    const QByteArray stray = "/ktv/\xFF\xFF"
                             "bad\x80.vob";
    // Only what is shown gets replacement characters, one for each stray byte; the entry itself
    // keeps the bytes.
    const QString strayShown = QStringLiteral("\uFFFD\uFFFDbad\uFFFD");
    QTest::newRow("GBK, stray bytes, Chinese text")
        << QString() << QStringList{raw(gbk), raw(stray), QStringLiteral("/ktv/月亮.mpg")}
        << gbk + '\r' + stray + "\r/ktv/\xD4\xC2\xC1\xC1.mpg\r"
        << QStringList{QStringLiteral("/ktv/情歌.mpg"), raw(stray), QStringLiteral("/ktv/月亮.mpg")}
        << QStringList{QStringLiteral("情歌"), strayShown, QStringLiteral("月亮")};
    // The folder's name is in GBK too, so the whole path has to be converted on reading, not just
    // the file name.
    const QByteArray gbkFolder = "/\xB8\xE8/\xC7\xE9\xB8\xE8.mpg"; // 歌/情歌
    QTest::newRow("GBK folder") << QString() << QStringList{raw(gbkFolder)} << gbkFolder + '\r'
                                << QStringList{QStringLiteral("/歌/情歌.mpg")}
                                << QStringList{QStringLiteral("情歌")};
    // The page lacks 月亮: the whole body is UTF-8 behind one mark, the
    // GBK name still its own bytes.
    QTest::newRow("UTF-8 body") << QStringLiteral("ISO-8859-1")
                                << QStringList{raw(gbk), QStringLiteral("/ktv/月亮.mpg")}
                                << "\xEF\xBB\xBF" + gbk + "\r/ktv/\xE6\x9C\x88\xE4\xBA\xAE.mpg\r"
                                << QStringList{raw(gbk), QStringLiteral("/ktv/月亮.mpg")}
                                << QStringList{QStringLiteral("情歌"), QStringLiteral("月亮")};
    // Bytes that would read as the mark: the body goes behind a real one.
    const QByteArray markLike = "/\xEF\xBB\xBF\xFF.mpg";
    // mid(1) drops the slash, so the first name puts EF BB BF at the very start of the body. A
    // reader would take those bytes for the mark and strip them from the name; with a real mark in
    // front, only that one is removed and the name stays whole.
    QTest::newRow("name starting like the mark")
        << QString() << QStringList{raw(markLike.mid(1)), raw(gbk)}
        << "\xEF\xBB\xBF" + markLike.mid(1) + '\r' + gbk + '\r'
        << QStringList{raw(markLike.mid(1)), raw(gbk)}
        << QStringList{QStringLiteral("\uFEFF\uFFFD"), QStringLiteral("情歌")};
}

void TestListFile::saveKeepsNamesBytes()
{
    QFETCH(QString, codePage);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, readBack);
    QFETCH(QStringList, rows);
    codepage::setName(codePage);
    setList(entries);
    QCOMPARE(listfiles, entries);
    // Checked before saving and again after opening: a GBK name may come back as a different
    // string, but its row must look the same.
    QCOMPARE(shownRows(), rows);

    const QString target = tmp->filePath(QStringLiteral("kept.drb"));
    answer(target);
    listcmd(QStringLiteral("Save"));
    QCOMPARE(lastoutcome(), Outcome::Done);
    const QByteArray saved = readAll(target);
    QCOMPARE(saved, bytes);
    // These bytes are the replacement character in UTF-8; finding them would mean that undecodable
    // bytes had been overwritten.
    QVERIFY(!saved.contains("\xEF\xBF\xBD"));
    // The search starts at offset 1 to allow a mark at the very front. A name that itself contains
    // the mark's character repeats those bytes rightly, so such lists are left out.
    if (!entries.join(QString()).contains(QChar::ByteOrderMark))
        QCOMPARE(saved.indexOf("\xEF\xBB\xBF", 1), qsizetype(-1));

    answer(target);
    listcmd(QStringLiteral("Open"));
    QCOMPARE(lastoutcome(), Outcome::Done);
    QCOMPARE(listfiles, readBack);
    QCOMPARE(shownRows(), rows);
    QCOMPARE(player->FileName(), readBack.constFirst());
    QVERIFY(boxes.isEmpty());
}

void TestListFile::open_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("plain") << QByteArray("D:\\a.mpg\rD:\\b.mpg\r")
                           << QStringList{"D:\\a.mpg", "D:\\b.mpg"};
    // Only the carriage return ends a record. The line feed stays at the front of the next entry,
    // and the one after the last carriage return is an unfinished record and is dropped.
    QTest::newRow("crlf") << QByteArray("D:\\a.mpg\r\nD:\\b.mpg\r\n")
                          << QStringList{"D:\\a.mpg", "\nD:\\b.mpg"};
    // Text after the last carriage return is not an entry, so b.mpg is missing from the result.
    QTest::newRow("no final cr") << QByteArray("D:\\a.mpg\rD:\\b.mpg") << QStringList{"D:\\a.mpg"};
    QTest::newRow("empty segments") << QByteArray("\r/a.mpg\r\r") << QStringList{"", "/a.mpg", ""};
    QTest::newRow("only crs") << QByteArray("\r\r\r") << QStringList{"", "", ""};
    QTest::newRow("gbk from windows") << QByteArray("D:\\KTV\\\xC7\xE9\xB8\xE8.mpg\r")
                                      << QStringList{QStringLiteral("D:\\KTV\\情歌.mpg")};
    const QByteArray longest(maxRecordBytes, 'x');
    // The bound is inclusive: a record of exactly maxRecordBytes is taken, and one byte more is
    // refused in openRefusedChangesNothing().
    QTest::newRow("record at the bound")
        << longest + '\r' << QStringList{QString::fromLatin1(longest)};
    // The unfinished tail is dropped as usual, but its length still counts: one byte longer and
    // the whole file is refused.
    QTest::newRow("fragment at the bound") << "/a.mpg\r" + longest << QStringList{"/a.mpg"};
}

void TestListFile::open()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    // These entries must be gone afterwards, as opening replaces the list and does not add to it.
    setList({QStringLiteral("/old/x.mpg"), QStringLiteral("/old/y.mpg")});
    const QString file = tmp->filePath(QStringLiteral("l.drb"));
    writeAll(file, bytes);
    player->calls.clear();
    answer(file);

    listcmd(QStringLiteral("Open"));

    QCOMPARE(queue->requests.last().kind, CommonDialog::Kind::Open);
    QCOMPARE(queue->requests.last().nameFilters,
             QStringList{QStringLiteral("Dorabel的列表(*.drb) (*.drb)")});
    QCOMPARE(listfiles, entries);
    QVERIFY(haslist);
    QStringList names;
    // Rows show the name without folder or extension, so "\nD:\\b.mpg" in the "crlf" row is listed
    // as "b".
    for (const QString &e : entries)
        names << getname(e);
    QCOMPARE(shownRows(), names);
    QCOMPARE(player->FileName(), entries.first());
    // Opening a list makes its first entry the player's current file but does not start it.
    QVERIFY(!player->playing);
}

void TestListFile::openCancelledFirstTimeDoesNothing()
{
    setList({QStringLiteral("/old/x.mpg")});
    answer(std::nullopt);
    listcmd(QStringLiteral("Open"));
    // No file was chosen before, so the dialog has no name to fall back on; the next test covers
    // the case where it has one.
    QCOMPARE(dialog->FileName, QString());
    QCOMPARE(listfiles, QStringList{QStringLiteral("/old/x.mpg")});
    QVERIFY(haslist);
    QCOMPARE(lastoutcome(), Outcome::Cancelled);
}

void TestListFile::openCancelledReadsNothing()
{
    // The dialog keeps the earlier choice; cancelling must not read it again
    // and so throw away what was added since.
    const QString file = tmp->filePath(QStringLiteral("l.drb"));
    writeAll(file, "/a.mpg\r");
    answer(file);
    listcmd(QStringLiteral("Open"));
    QCOMPARE(lastoutcome(), Outcome::Done);
    setList({QStringLiteral("/added.mpg")});
    // The file now differs from what was read, so a second reading would show as b and c in place
    // of a and added.
    writeAll(file, "/b.mpg\r/c.mpg\r");
    player->calls.clear();

    answer(std::nullopt);
    listcmd(QStringLiteral("Open"));
    QCOMPARE(dialog->FileName, file);
    QCOMPARE(listfiles, QStringList({"/a.mpg", "/added.mpg"}));
    QVERIFY(haslist);
    QCOMPARE(shownRows(), QStringList({"a", "added"}));
    // The player must not be touched either: loading the first entry again would disturb a song in
    // progress.
    QVERIFY(player->calls.isEmpty());
    QCOMPARE(lastoutcome(), Outcome::Cancelled);
}

// Files "Open" will not take: the list, haslist, the views and the player
// stay as they were, and a box names the file.
void TestListFile::openRefusedChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prompt");
    const QString notList = QStringLiteral("不是播放列表文件:");
    const QString unreadable = QStringLiteral("无法读取列表文件:");
    QTest::newRow("empty") << "empty" << notList;
    QTest::newRow("no carriage return") << "no cr" << notList;
    QTest::newRow("record past the bound") << "long record" << notList;
    QTest::newRow("fragment past the bound") << "long fragment" << notList;
    QTest::newRow("nul byte") << "nul" << notList;
    QTest::newRow("folder") << "folder" << notList;
    QTest::newRow("device") << "device" << notList;
    // No branch in the test creates this file, so it alone fails for not existing. It and the read
    // error get the "cannot read" prompt, while files that are simply not lists get the other one.
    QTest::newRow("missing") << "missing" << unreadable;
#ifdef Q_OS_LINUX
    // A regular file whose first read fails: nothing is mapped at address 0.
    QTest::newRow("read error") << "read error" << unreadable;
#endif
}

void TestListFile::openRefusedChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, prompt);
    QString file = tmp->filePath(QStringLiteral("l.drb"));
    // One byte past the longest record accepted, used once with a closing carriage return and once
    // without.
    const QByteArray tooLong(maxRecordBytes + 1, 'x');
    if (kind == QLatin1String("empty"))
        writeAll(file, QByteArray());
    else if (kind == QLatin1String("no cr"))
        writeAll(file, "/no/cr/at/all.mpg");
    else if (kind == QLatin1String("long record"))
        writeAll(file, "/a.mpg\r" + tooLong + "\r/b.mpg\r");
    else if (kind == QLatin1String("long fragment"))
        writeAll(file, "/a.mpg\r" + tooLong);
    else if (kind == QLatin1String("nul"))
        writeAll(file, QByteArray("/a.mpg\r/b\0.mpg\r", 14));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(tmp->path()).mkdir(QStringLiteral("l.drb")));
    else if (kind == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));
    else if (kind == QLatin1String("read error"))
        file = QStringLiteral("/proc/self/mem");
    // The list is set up before the command, so any change found afterwards comes from the refused
    // file.
    setList({QStringLiteral("/old/x.mpg"), QStringLiteral("/old/y.mpg")});
    player->calls.clear();
    answer(file);

    listcmd(QStringLiteral("Open"));

    QCOMPARE(lastoutcome(), Outcome::Failed);
    QCOMPARE(listfiles, QStringList({"/old/x.mpg", "/old/y.mpg"}));
    QVERIFY(haslist);
    QCOMPARE(shownRows(), QStringList({"x", "y"}));
    QVERIFY(player->calls.isEmpty());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("提示"));
    // The exact text is compared, so each row also checks that the right one of the two reasons is
    // given.
    QCOMPARE(boxes[0].prompt, prompt + QDir::toNativeSeparators(file));
    // An add after the refusal appends: the list was not marked as replaced.
    addfile(QStringLiteral("/new.mpg"));
    QCOMPARE(listfiles.size(), 3);
}

void TestListFile::openStopsAtMaxEntries_data()
{
    QTest::addColumn<int>("count");
    // Nothing has to be dropped here, so this row guards against losing the last entry that is
    // allowed.
    QTest::newRow("exactly the limit") << int(maxEntries);
    QTest::newRow("40,000") << 40000;
}

void TestListFile::openStopsAtMaxEntries()
{
    QFETCH(int, count);
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "/s/" + QByteArray::number(i) + ".mpg\r";
    const QString file = tmp->filePath(QStringLiteral("huge.drb"));
    writeAll(file, bytes);
    answer(file);
    listcmd(QStringLiteral("Open"));
    // Entries past the limit are left out silently: the command still counts as done and no box
    // appears.
    QCOMPARE(lastoutcome(), Outcome::Done);
    QCOMPARE(listfiles.size(), maxEntries);
    QCOMPARE(listfiles.first(), QStringLiteral("/s/0.mpg"));
    // Numbering starts at 0, so the last entry kept is maxEntries - 1: the list keeps the
    // beginning of the file, in order.
    QCOMPARE(listfiles.last(), QStringLiteral("/s/%1.mpg").arg(maxEntries - 1));
    QCOMPARE(listMain->listCount(), maxEntries);
    QVERIFY(boxes.isEmpty());
}

QTEST_MAIN(TestListFile)
#include "tst_listfile.moc"
