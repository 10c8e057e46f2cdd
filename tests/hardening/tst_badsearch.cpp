// The song search through the real main window, editor and player on a tree
// made to hurt: a folder that cannot be read, links that loop, names of 255
// bytes (the Linux limit) and names that are not UTF-8. The program must stay
// up, every search must end, its count must be what the file list shows, and
// a found file added to the play list must reach the file.
#include "editor/browselists.h"
#include "editor/editorstate.h"
#include "editor/editorwidgets.h"
#include "editor/frmedit.h"
#include "editor/search/folders.h"
#include "fakefs.h"
#include "platform/filesystem.h"
#include "platform/messagebox.h"
#include "platform/nativename.h"
#include "player/frmmain.h"
#include "player/mediaplayer.h"
#include "player/mpvplayer.h"
#include "playlist/codepage.h"
#include "playlist/getname.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include "rawtree.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

using namespace Module1;

namespace {

const QString ready = QStringLiteral("就绪");

QByteArray repeat(const char *utf8, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += utf8;
    return out;
}

// 255 bytes each.
const QByteArray longAscii = QByteArray(251, 'a') + ".mp4";
const QByteArray longChinese = repeat("长", 85); // no dot: no pattern matches it
const QByteArray longChineseSong = repeat("曲", 84) + ".mp";
const QByteArray longFolder = repeat("夜", 85);
// GBK: 月光.mp4 in a UTF-8 folder, and 歌/情歌.mp4 in a GBK folder beside a
// UTF-8 folder of the same name.
const QByteArray gbkSong = "\xD4\xC2\xB9\xE2.mp4";
const QByteArray gbkFolder = "\xB8\xE8";
const QByteArray gbkFolderSong = "\xC7\xE9\xB8\xE8.mp4";
// Bytes that are neither UTF-8 nor GB18030.
const QByteArray rawSong = "\xFF\xFF"
                           "bad\x80.vob";
const QByteArray rawName = "\xFE\xFF\x80\x80";
const QByteArray rawFolder = "\xFF\x80";

} // namespace

class TestBadSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void searchFromTop_data();
    void searchFromTop();
    void everyNameAtOnce();
    void addFoundFile_data();
    void addFoundFile();
    void gbkSongFromSearchToPlay();

private:
    QByteArray raw(const QByteArray &relative) const { return top + '/' + relative; }
    QString at(const QByteArray &relative) const
    {
        return nativename::fromBytes(relative == "." ? top : raw(relative));
    }
    bool put(const QByteArray &relative, const QByteArray &bytes);
    FrmEdit *editorAt(const QByteArray &relative);
    void search(FrmEdit *e, const QString &keyword);
    void checkEnded(FrmEdit *e, const QString &start);

    QTemporaryDir dir;
    QByteArray top;
    QByteArray clip;
    std::unique_ptr<FrmMain> w;
    EditorState *state = nullptr;
    QList<messagebox::Shown> messages;
    std::unique_ptr<FakeFs> fake;
};

// Creates parent folders and the file by raw bytes, as open(2) takes them.
bool TestBadSearch::put(const QByteArray &relative, const QByteArray &bytes)
{
    return rawtree::put(raw(relative), bytes);
}

void TestBadSearch::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(TestMedia::ffmpegAvailable());
    QTemporaryDir media;
    const QString made = TestMedia::makeClip(media, QStringLiteral("clip.mp4"), 0.5, Qt::blue);
    QVERIFY(!made.isEmpty());
    QFile f(made);
    QVERIFY(f.open(QIODevice::ReadOnly));
    clip = f.readAll();

    top = QFile::encodeName(QDir(dir.path()).canonicalPath()) + "/树";
    QVERIFY(::mkdir(top.constData(), 0755) == 0);
    QVERIFY(put("readme.txt", "?"));
    QVERIFY(put("ok/月亮代表我的心.mp4", clip));
    QVERIFY(put("禁止/禁止的歌.mp4", clip));
    QVERIFY(put("环/环路.mp4", clip));
    QCOMPARE(::symlink("..", raw("环/上").constData()), 0);
    QCOMPARE(::symlink(".", raw("环/自己").constData()), 0);
    QVERIFY(put("长/" + longAscii, clip));
    QVERIFY(put("长/" + longChinese, QByteArray()));
    QVERIFY(put("长/" + longChineseSong, clip));
    QVERIFY(put(longFolder + "/夜曲.mp4", clip));
    QVERIFY(put("gbk/" + gbkSong, clip));
    QVERIFY(put("gbk/说明.txt", QByteArray()));
    QVERIFY(put(gbkFolder + '/' + gbkFolderSong, clip));
    QVERIFY(put("歌/other.txt", QByteArray()));
    QVERIFY(put("raw/" + rawSong, clip));
    QVERIFY(put("raw/" + rawName, QByteArray()));
    QVERIFY(put(rawFolder + "/坏歌.mp4", clip));
}

// QTemporaryDir removes by decoded names and would miss those that are not
// UTF-8.
void TestBadSearch::cleanupTestCase()
{
    rawtree::remove(top);
}

void TestBadSearch::init()
{
    reset();
    MpvPlayer::Options options;
    options.nullOutput = true;
    w = std::make_unique<FrmMain>(new MpvPlayer(options));
    w->Timer6.stop();
    state = installEditor(w.get());
    wireStore(w.get(), state);
    messages.clear();
    messagebox::setResponder([this](const messagebox::Shown &s) { messages << s; });
    // Every folder read; 禁止 reads as a folder without permission would (we
    // run as root, where permissions stop nothing).
    fake = std::make_unique<FakeFs>();
    fake->makeUnreadable(at("禁止"));
    w->show();
}

void TestBadSearch::cleanup()
{
    messagebox::setResponder({});
    w.reset();
    fake.reset();
    reset();
}

FrmEdit *TestBadSearch::editorAt(const QByteArray &relative)
{
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    FrmEdit *e = state->existing();
    if (!e || !e->Dir1->setPath(at(relative)))
        return nullptr;
    fake->clearReads(); // the search's reads from here on
    return e;
}

void TestBadSearch::search(FrmEdit *e, const QString &keyword)
{
    e->Text1->setText(keyword);
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
}

// Up, ended, and counting what the file list shows.
void TestBadSearch::checkEnded(FrmEdit *e, const QString &start)
{
    QVERIFY(w->isVisible());
    QCOMPARE(state->existing(), e);
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(2), start);
    QCOMPARE(e->StatusBar1->panelText(3),
             QStringLiteral("已搜索到%1个文件").arg(e->File1->ListCount()));
    QCOMPARE(e->Dir1->Path(), start);
    QVERIFY(messages.isEmpty());
}

void TestBadSearch::searchFromTop_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QByteArray>("folder"); // where the file list ends
    QTest::addColumn<int>("count");

    QTest::newRow("plain") << "月亮" << QByteArray("ok") << 1;
    QTest::newRow("only in the unreadable folder") << "禁止" << QByteArray(".") << 1;
    QTest::newRow("beside links that loop") << "环路" << QByteArray("环") << 1;
    QTest::newRow("255 ASCII bytes") << QString(20, 'a') << QByteArray("长") << 3;
    QTest::newRow("255 bytes of Chinese") << "曲曲曲" << QByteArray("长") << 3;
    QTest::newRow("in a folder of 255 bytes") << "夜曲" << longFolder << 1;
    QTest::newRow("GBK name") << "月光" << QByteArray("gbk") << 2;
    // The file list shows a folder whose name is not UTF-8, not its UTF-8
    // namesake.
    QTest::newRow("in a GBK folder") << "情歌" << gbkFolder << 1;
    QTest::newRow("in a folder of bad bytes") << "坏歌" << rawFolder << 1;
    QTest::newRow("bad bytes") << "bad" << QByteArray("raw") << 2;
}

void TestBadSearch::searchFromTop()
{
    QFETCH(QString, keyword);
    QFETCH(QByteArray, folder);
    QFETCH(int, count);
    FrmEdit *e = editorAt(".");
    QVERIFY(e);
    search(e, keyword);
    checkEnded(e, at("."));
    QCOMPARE(e->File1->Path(), at(folder));
    QCOMPARE(e->File1->ListCount(), count);
    // Nothing below the unreadable folder, and each folder once per walk
    // however the links turn (the file list reads the found folder too).
    const QStringList reads = fake->reads();
    QCOMPARE(reads.filter(at("禁止") + '/'), QStringList());
    const QSet<QString> folders(reads.begin(), reads.end());
    QCOMPARE(folders.size(), 13);
    for (const QString &f : folders) {
        if (f != e->File1->Path())
            QCOMPARE(reads.count(f), 2);
    }
}

// A keyword that matches every name with a dot: every bad name passes the
// matcher and many matches move the file list.
void TestBadSearch::everyNameAtOnce()
{
    FrmEdit *e = editorAt(".");
    QVERIFY(e);
    e->songSearch.setEventInterval(0);
    search(e, QString());
    checkEnded(e, at("."));
    const QString shown = e->File1->Path();
    const QStringList folders{at("ok"),  at("环"),  at("长"),       at(longFolder),
                              at("gbk"), at("raw"), at(gbkFolder), at(rawFolder)};
    QVERIFY2(folders.contains(shown), qPrintable(shown));
    QCOMPARE(e->File1->ListCount(), int(fs::FileSystem::current().list(shown)->files.size()));
    // And a second time over, in the same editor.
    search(e, QStringLiteral("*"));
    checkEnded(e, at("."));
}

void TestBadSearch::addFoundFile_data()
{
    QTest::addColumn<QByteArray>("folder"); // the user's folder, where the search starts
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QByteArray>("name"); // the found file

    QTest::newRow("plain") << QByteArray("ok") << "月亮" << QByteArray("月亮代表我的心.mp4");
    QTest::newRow("255 ASCII bytes") << QByteArray("长") << "aaaa" << longAscii;
    QTest::newRow("255 bytes of Chinese") << QByteArray("长") << "曲" << longChineseSong;
    QTest::newRow("in a folder of 255 bytes") << longFolder << "夜曲" << QByteArray("夜曲.mp4");
    QTest::newRow("GBK name") << QByteArray("gbk") << "月光" << gbkSong;
    QTest::newRow("bad bytes") << QByteArray("raw") << "bad" << rawSong;
}

// The user browses to a folder, searches, clicks the found file in the file
// list and adds it: the entry opens in the player, whatever bytes its name is.
void TestBadSearch::addFoundFile()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, keyword);
    QFETCH(QByteArray, name);
    FrmEdit *e = editorAt(folder);
    QVERIFY(e);
    search(e, keyword);
    checkEnded(e, at(folder));
    QCOMPARE(e->File1->Path(), at(folder));

    // The file list shows the name's text; the path keeps its bytes.
    const QString shown = fs::display(nativename::fromBytes(name));
    const QList<QListWidgetItem *> rows = e->File1->findItems(shown, Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    e->File1->scrollToItem(rows[0]);
    const QRect r = e->File1->visualItemRect(rows[0]);
    QTest::mouseClick(e->File1->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(fs::display(e->File1->FileName()), shown);
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    QCOMPARE(listfiles.size(), 1);
    const QString entry = listfiles[0];
    QCOMPARE(w->listMain->listCount(), 1);
    QCOMPARE(w->listMain->model()->index(0, 0).data().toString(), getname(shown));

    const QByteArray target = raw(folder) + '/' + name;
    QCOMPARE(nativename::toBytes(entry), target);
    // Played from the main window's list.
    const QPoint row0 = w->listMain->visualRect(w->listMain->model()->index(0, 0)).center();
    QTest::mouseClick(w->listMain->viewport(), Qt::LeftButton, {}, row0);
    QTest::mouseDClick(w->listMain->viewport(), Qt::LeftButton, {}, row0);
    QTRY_VERIFY_WITH_TIMEOUT(w->MediaPlayer1->Duration() > 0, 5000);
    QCOMPARE(w->MediaPlayer1->FileName(), entry);
}

// A song from a disc copied off Chinese Windows, GBK name in a GBK folder:
// found by the search, shown in the file list, added, saved with the
// editor's save button, read back with its open button and played to its end.
void TestBadSearch::gbkSongFromSearchToPlay()
{
    const QByteArray folder = "\xC0\xCF\xB8\xE8";           // 老歌
    const QByteArray name = "\xD2\xB9\xC0\xB4\xCF\xE3.mp4"; // 夜来香.mp4
    QVERIFY(put(folder + '/' + name, clip));
    const QString listFile = QDir(dir.path()).filePath(QStringLiteral("老歌.drb"));
    QList<QString> answers{listFile, listFile};
    w->CommonDialog1.setResponder([&answers](const CommonDialog::Request &) {
        return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
    });

    FrmEdit *e = editorAt(".");
    QVERIFY(e);
    search(e, QStringLiteral("来香"));
    QCOMPARE(e->StatusBar1->panelText(1), ready);
    QCOMPARE(e->StatusBar1->panelText(3), QStringLiteral("已搜索到1个文件"));
    QCOMPARE(nativename::toBytes(e->File1->Path()), raw(folder));
    const QList<QListWidgetItem *> rows =
        e->File1->findItems(QStringLiteral("夜来香.mp4"), Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    QTest::mouseClick(e->File1->viewport(), Qt::LeftButton, {},
                      e->File1->visualItemRect(rows[0]).center());
    QTest::mouseClick(e->cmdAdd, Qt::LeftButton);
    QCOMPARE(listfiles.size(), 1);
    QCOMPARE(nativename::toBytes(listfiles[0]), raw(folder) + '/' + name);
    QCOMPARE(e->List->model()->index(0, 0).data().toString(), QStringLiteral("夜来香"));

    // Saved: the folder and the name as their own bytes, the rest in the
    // code page.
    e->txtListName->setText(QStringLiteral("老歌"));
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton);
    QCOMPARE(lastoutcome(), Outcome::Done);
    QFile saved(listFile);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
             codepage::encode(QFile::decodeName(top)) + '/' + folder + '/' + name + '\r');

    QTest::mouseClick(e->cmdClear, Qt::LeftButton);
    QCOMPARE(w->listMain->listCount(), 0);
    QTest::mouseClick(e->cmdOpenList, Qt::LeftButton);
    QCOMPARE(lastoutcome(), Outcome::Done);
    QCOMPARE(listfiles, QStringList{at(".") + QStringLiteral("/老歌/夜来香.mp4")});
    QCOMPARE(fs::FileSystem::current().openable(listfiles[0]), raw(folder) + '/' + name);
    QCOMPARE(w->listMain->model()->index(0, 0).data().toString(), QStringLiteral("夜来香"));

    QSignalSpy ended(w->MediaPlayer1, &MediaPlayer::ended);
    const QPoint row0 = w->listMain->visualRect(w->listMain->model()->index(0, 0)).center();
    QTest::mouseClick(w->listMain->viewport(), Qt::LeftButton, {}, row0);
    QTest::mouseDClick(w->listMain->viewport(), Qt::LeftButton, {}, row0);
    QTRY_VERIFY_WITH_TIMEOUT(w->MediaPlayer1->Duration() > 0, 5000);
    QCOMPARE(w->MediaPlayer1->FileName(), listfiles[0]);
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
    QVERIFY(messages.isEmpty());
}

QTEST_MAIN(TestBadSearch)
#include "tst_badsearch.moc"
