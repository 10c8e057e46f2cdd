// Saves that cannot complete must leave the old list file byte-identical and
// say so. Tests run as root, where permissions stop nothing, so the failures
// here are real ones: a filesystem that is full, and a folder that is gone by
// the time the file is written. (A write failing halfway, through a file-size
// limit, is in the list-file tests.)
#include "fakeviews.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "playlist/playlistmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Module1;

class TestSaveFailure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullFilesystemKeepsOldFile_data();
    void fullFilesystemKeepsOldFile();
    void folderGoneBeforeWriting();

private:
    void setList(int entries);
    static QByteArray readAll(const QString &path);

    std::unique_ptr<QTemporaryDir> tmp;
    PlaylistModel model;
    std::unique_ptr<ListView> listMain;
    CommonDialog dialog;
    std::function<std::optional<QString>()> answer;
    QList<messagebox::Shown> boxes;
    QString mounted;
};

QByteArray TestSaveFailure::readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSaveFailure::initTestCase()
{
    // Mounts made here stay in a namespace of the test's own, so nothing
    // shows outside even if the test is killed before it unmounts. Being
    // root is enough for this on our machines and in CI.
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
        QVERIFY(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
}

void TestSaveFailure::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    reset();
    listMain = std::make_unique<ListView>(&model);
    boxes.clear();
    dialog.setResponder([this](const CommonDialog::Request &) { return answer(); });
    messagebox::setResponder([this](const messagebox::Shown &s) { boxes << s; });
    links().rows = &model;
    links().dialog = &dialog;
    links().listName = [] { return QStringLiteral("情歌"); };
}

void TestSaveFailure::cleanup()
{
    if (!mounted.isEmpty())
        umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    mounted.clear();
    reset();
    messagebox::setResponder({});
    listMain.reset();
}

void TestSaveFailure::setList(int entries)
{
    for (int i = 0; i < entries; ++i)
        addfile(QStringLiteral("/media/卡拉OK/歌曲%1.mpg").arg(i));
    refreshview(QStringLiteral("List"));
}

void TestSaveFailure::fullFilesystemKeepsOldFile_data()
{
    QTest::addColumn<int>("oldEntries");
    QTest::addColumn<int>("newEntries");
    QTest::addColumn<QString>("options");  // of the 64 KiB file system
    QTest::addColumn<int>("leaveBlocks");  // 4 KiB blocks left free by the filler
    QTest::addColumn<bool>("fillEntries"); // use up every file the volume may hold
    // A 48-byte list, and not one byte free for the new one.
    QTest::newRow("full before the first byte")
        << 1 << 2 << QStringLiteral("size=64k") << 0 << false;
    QTest::newRow("fills mid-file") << 10 << 2000 << QStringLiteral("size=64k") << 2 << false;
    // Room for the bytes, none for the new file's folder entry.
    QTest::newRow("no folder entry left")
        << 10 << 2 << QStringLiteral("size=64k,nr_inodes=8") << 4 << true;
}

void TestSaveFailure::fullFilesystemKeepsOldFile()
{
    QFETCH(int, oldEntries);
    QFETCH(int, newEntries);
    QFETCH(QString, options);
    QFETCH(int, leaveBlocks);
    QFETCH(bool, fillEntries);
    const QString fs = tmp->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(fs));
    if (geteuid() != 0)
        QSKIP("mounting needs root; the file-size limit test covers the failing write");
    QVERIFY2(mount("tmpfs", QFile::encodeName(fs).constData(), "tmpfs", 0,
                   options.toLatin1().constData()) == 0,
             strerror(errno));
    mounted = fs;
    const QString target = fs + QStringLiteral("/old.drb");

    setList(oldEntries);
    answer = [&] { return std::optional<QString>(target); };
    listcmd(QStringLiteral("Save"));
    const QByteArray old = readAll(target);
    QVERIFY(!old.isEmpty());
    QVERIFY(boxes.isEmpty());

    // Filled to the brim, then freed down to what the case leaves.
    QStringList fillers;
    const QByteArray block(4096, 'f');
    for (int i = 0;; ++i) {
        QFile filler(fs + QStringLiteral("/filler%1").arg(i));
        if (!filler.open(QIODevice::WriteOnly))
            break;
        fillers << filler.fileName().mid(fs.size() + 1);
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        if (!fillEntries)
            break;
    }
    QVERIFY(!fillers.isEmpty());
    if (leaveBlocks > 0) {
        QVERIFY(QFile::resize(fs + u'/' + fillers.first(),
                              qMax<qint64>(0, QFileInfo(fs + u'/' + fillers.first()).size() -
                                                  qint64(leaveBlocks) * block.size())));
    }
    if (fillEntries) // no new file can be made, yet there is room for bytes
        QVERIFY(!QFile(fs + QStringLiteral("/probe")).open(QIODevice::WriteOnly));

    listcmd(QStringLiteral("Clear"));
    setList(newEntries);
    listcmd(QStringLiteral("Save"));

    QCOMPARE(readAll(target), old);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("提示"));
    QVERIFY(boxes.first().prompt.contains(target));
    QStringList left = QDir(fs).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QStringList expected = fillers + QStringList{QStringLiteral("old.drb")};
    expected.sort();
    QCOMPARE(left, expected); // nothing left beside the old list
}

void TestSaveFailure::folderGoneBeforeWriting()
{
    const QString folder = tmp->filePath(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(folder));
    setList(3);
    // The folder is removed between the dialog's answer and the write.
    answer = [&] {
        QDir(folder).removeRecursively();
        return std::optional<QString>(folder + QStringLiteral("/情歌"));
    };
    listcmd(QStringLiteral("Save"));

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("提示"));
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(listfiles.size(), 3); // the list itself is untouched
}

QTEST_MAIN(TestSaveFailure)
#include "tst_savefailure.moc"
