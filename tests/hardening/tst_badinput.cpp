// Bad input through the real main window and the real player: entries that
// are not playable media, and play-list files that are not sane. The program
// must stay up, the advance must move on, and no list file may change.
#include "dropping.h"
#include "platform/filesystem.h"
#include "platform/messagebox.h"
#include "platform/nativename.h"
#include "player/frmmain.h"
#include "player/mediaplayer.h"
#include "player/mpvplayer.h"
#include "playlist/codepage.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include "rawtree.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace Module1;

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void advanceMovesPastBadEntries();
    void openOneBadFile_data();
    void openOneBadFile();
    void badListFiles_data();
    void badListFiles();
    void gbkListPlaysGbkFile_data();
    void gbkListPlaysGbkFile();

private:
    QByteArray readAll(const QString &path) const;
    // Writes a file by its name's raw bytes under dir; its lossless path.
    QString putRaw(const QByteArray &relative, const QByteArray &bytes) const;
    QString entry(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString good;
    QStringList badEntries;
    std::unique_ptr<FrmMain> w;
    QList<std::optional<QString>> answers;
    QList<messagebox::Shown> boxes;
};

QByteArray TestBadInput::readAll(const QString &path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestBadInput::putRaw(const QByteArray &relative, const QByteArray &bytes) const
{
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + relative;
    return rawtree::put(path, bytes) ? nativename::fromBytes(path) : QString();
}

void TestBadInput::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    codepage::setName(QString());
    good = TestMedia::makeClip(dir, QStringLiteral("good.mp4"), 0.5, Qt::green);
    QVERIFY(!good.isEmpty());
    const QByteArray mp4 = readAll(good);

    badEntries << TestMedia::writeFile(dir, QStringLiteral("empty.mpg"), QByteArray());
    // ffmpeg writes the index at the end: the first third is headless.
    badEntries << TestMedia::writeFile(dir, QStringLiteral("truncated.mp4"),
                                       mp4.left(mp4.size() / 3));
    badEntries << TestMedia::writeFile(dir, QStringLiteral("noise.mpg"),
                                       TestMedia::noiseBytes(200000));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.mpg")));
    badEntries << entry(QStringLiteral("folder.mpg"));
    badEntries << entry(QStringLiteral("missing.mpg"));
    badEntries << TestMedia::writeFile(dir, QStringLiteral("list.m3u"),
                                       good.toUtf8() + "\nhttp://127.0.0.1:9/x.mpg\n");
    badEntries << QStringLiteral("http://127.0.0.1:9/song.mpg");
    badEntries << QStringLiteral("file:///") + good;
    badEntries << QString(); // the list's empty element
}

void TestBadInput::init()
{
    reset();
    MpvPlayer::Options options;
    options.nullOutput = true;
    w = std::make_unique<FrmMain>(new MpvPlayer(options));
    wireStore(w.get(), nullptr);
    w->Timer6.stop();
    answers.clear();
    w->CommonDialog1.setResponder([this](const CommonDialog::Request &) {
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    });
    boxes.clear();
    messagebox::setResponder([this](const messagebox::Shown &s) { boxes << s; });
}

void TestBadInput::cleanup()
{
    w.reset();
    reset();
    messagebox::setResponder({});
}

void TestBadInput::advanceMovesPastBadEntries()
{
    // A name with a line break is a legal file name here and must reach the
    // file unchanged.
    const QString newline = entry(QStringLiteral("new\nline.mp4"));
    QVERIFY(QFile::copy(good, newline));
    // Nor UTF-8 nor GB18030: the name keeps its bytes through the list file.
    const QString stray = putRaw("\xFF\xFE"
                                 "bad\x80.mp4",
                                 readAll(good));
    QVERIFY(!stray.isEmpty());

    QStringList entries;
    for (const QString &bad : badEntries)
        entries << bad << good;
    entries << newline << stray;
    const QByteArray listBytes = listFileBytes(entries);
    const QString list = TestMedia::writeFile(dir, QStringLiteral("bad.drb"), listBytes);
    answers << list;
    w->Command1_Click();
    QCOMPARE(listfiles, entries);

    // Follow the advance through two whole rounds, noting which entries
    // really played. Each start moves the list's selection; following that,
    // and not curindex now and then, no start is missed when the machine is
    // too busy to look every tick.
    QList<int> starts;
    QObject watch; // ends the connection with this function
    connect(w->listMain->selectionModel(), &QItemSelectionModel::currentChanged, &watch,
            [&starts](const QModelIndex &current) { starts << current.row(); });
    QSet<QString> played;
    int rounds = 0;
    int last = curindex;
    qsizetype seen = 0;
    QElapsedTimer clock;
    clock.start();
    while (rounds < 2 && clock.elapsed() < 60000) {
        QTest::qWait(10);
        if (w->MediaPlayer1->Duration() > 0)
            played.insert(w->MediaPlayer1->FileName());
        for (; seen < starts.size(); ++seen) {
            QCOMPARE(starts[seen], (last + 1) % int(entries.size()));
            if (starts[seen] == 0 && last >= 0)
                ++rounds;
            last = starts[seen];
        }
    }
    QCOMPARE(rounds, 2);
    QCOMPARE(played, QSet<QString>({good, newline, stray}));
    QCOMPARE(readAll(list), listBytes);
}

void TestBadInput::openOneBadFile_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < badEntries.size(); ++i)
        QTest::addRow("%s", qPrintable(QFileInfo(badEntries[i]).fileName().isEmpty()
                                           ? QStringLiteral("empty name")
                                           : QFileInfo(badEntries[i]).fileName()))
            << i;
}

void TestBadInput::openOneBadFile()
{
    QFETCH(int, index);
    const QString name = badEntries[index];
    // The empty name is what a first dialog cancelled leaves: nothing may be
    // opened or started with it.
    if (!name.isEmpty())
        answers << name;
    w->Command3_Click();
    if (name.isEmpty()) {
        QCOMPARE(w->fraPlay->title(), QStringLiteral("Stop"));
        QVERIFY(!w->Timer1.isActive());
        QCOMPARE(w->MediaPlayer1->FileName(), QString());
    }
    QCOMPARE(w->MediaPlayer1->CurrentPosition(), 0.0);
    QTRY_COMPARE(w->MediaPlayer1->Duration(), 0.0);
    // The advance takes the unplayable file as ended and tries it again,
    // tick after tick, without failing; a good file opened next plays.
    QTest::qWait(350);
    answers << good;
    w->Command3_Click();
    QTRY_VERIFY_WITH_TIMEOUT(w->MediaPlayer1->Duration() > 0, 5000);
}

void TestBadInput::badListFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expectedCount"); // -1: whatever the bytes hold, 0: no list

    QByteArray many;
    for (int i = 0; i < 40000; ++i)
        many += "/songs/" + QByteArray::number(i) + ".mpg\r";
    QTest::newRow("random bytes but nul") << TestMedia::noiseBytes(65536).replace('\0', '\1') << -1;
    QTest::newRow("40,000 entries") << many << maxEntries;
    QTest::newRow("only carriage returns") << QByteArray(5000, '\r') << 5000;
    QTest::newRow("invalid GB18030") << QByteArray("\x81\r\xFF\xFE\r\x81\x30\x81\r\x84\x31\xA4\x39"
                                                   "\x81\x30\r\xC7")
                                     << 4;
    // No path holds either of these: the file is no list.
    QTest::newRow("nul bytes") << QByteArray("/a\0b.mpg\r\0\0\r", 13) << 0;
    QTest::newRow("one huge entry") << QByteArray(4 << 20, 'x') + '\r' << 0;
}

void TestBadInput::badListFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expectedCount);
    const QString list = TestMedia::writeFile(dir, QStringLiteral("bad-list.drb"), bytes);
    answers << list;
    w->Command1_Click();
    if (expectedCount == 0) {
        QVERIFY(listfiles.isEmpty());
        QCOMPARE(w->listMain->listCount(), 0);
        QVERIFY(!w->Timer1.isActive());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(readAll(list), bytes);
        return;
    }
    QVERIFY(boxes.isEmpty());

    QVERIFY(listfiles.size() <= maxEntries);
    if (expectedCount >= 0)
        QCOMPARE(int(listfiles.size()), expectedCount);
    QCOMPARE(w->listMain->listCount(), int(listfiles.size()));
    // The advance runs over whatever came out without failing.
    QTest::qWait(350);
    QVERIFY(w->Timer1.isActive());
    QCOMPARE(readAll(list), bytes);

    // What was read saves and reads back the same.
    if (listfiles.isEmpty())
        return;
    const QStringList read = listfiles;
    const QString copy = dir.filePath(QStringLiteral("copy.drb"));
    answers << copy;
    listcmd(QStringLiteral("Save"));
    QVERIFY(QFile::exists(copy));
    answers << copy;
    w->Command1_Click();
    QCOMPARE(listfiles, read);
    QFile::remove(copy);
}

// A list written on Chinese Windows holds GBK bytes, and the copied disc
// kept its GBK names: the entry reads as the Chinese text, shows as it, and
// plays the file to its end.
void TestBadInput::gbkListPlaysGbkFile_data()
{
    QTest::addColumn<QByteArray>("relative"); // the file under dir, as bytes
    QTest::addColumn<QString>("how");         // "list", "drop" the file, "drop folder" its folder
    QTest::addColumn<QString>("text");        // the entry a list gives; a drop keeps the bytes
    QTest::addColumn<bool>("twin");           // an empty UTF-8 歌 beside the GBK one

    const QByteArray name("\xC7\xE9\xB8\xE8.mp4"), inFolder("\xB8\xE8/\xD4\xC2\xB9\xE2.mp4");
    QTest::newRow("list, GBK name") << name << "list" << QStringLiteral("情歌.mp4") << false;
    QTest::newRow("list, GBK folder and name")
        << inFolder << "list" << QStringLiteral("歌/月光.mp4") << false;
    QTest::newRow("list, GBK folder beside its UTF-8 namesake")
        << inFolder << "list" << QStringLiteral("歌/月光.mp4") << true;
    QTest::newRow("drop, GBK name") << name << "drop" << QString() << false;
    QTest::newRow("drop, folder of GBK names") << inFolder << "drop folder" << QString() << true;
}

void TestBadInput::gbkListPlaysGbkFile()
{
    QFETCH(QByteArray, relative);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(bool, twin);
    QVERIFY(!putRaw(relative, readAll(good)).isEmpty());
    if (twin)
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("歌")));
    const QByteArray bytes = QFile::encodeName(dir.path()) + '/' + relative;
    QString expected = entry(text);
    if (how == QLatin1String("list")) {
        answers << TestMedia::writeFile(dir, QStringLiteral("gbk.drb"), bytes + '\r');
        w->Command1_Click();
    } else {
        // As a file manager names them: the bytes, percent-encoded.
        const QByteArray dropped =
            how == QLatin1String("drop") ? bytes : bytes.left(bytes.lastIndexOf('/'));
        dropping::dropOn(w.get(), {QUrl::fromEncoded("file://" + dropped.toPercentEncoding("/"))});
        expected = nativename::fromBytes(bytes);
    }
    QVERIFY(boxes.isEmpty());
    QCOMPARE(listfiles, QStringList{expected});
    const QModelIndex row0 = w->listMain->model()->index(0, 0);
    QCOMPARE(row0.data().toString(),
             QFileInfo(text.isEmpty() ? fs::display(expected) : text).completeBaseName());

    QSignalSpy ended(w->MediaPlayer1, &MediaPlayer::ended);
    const QPoint at = w->listMain->visualRect(row0).center();
    QTest::mouseClick(w->listMain->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->listMain->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY_WITH_TIMEOUT(w->MediaPlayer1->Duration() > 0, 5000);
    QCOMPARE(w->MediaPlayer1->FileName(), expected);
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
