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

void TestSaveFailure::fullFilesystemKeepsOldFile()
{
    // A 64 KiB filesystem of its own, filled up after the old list is saved.
    const QString fs = tmp->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(fs));
    if (geteuid() != 0)
        QSKIP("mounting needs root; the file-size limit test covers the failing write");
    QVERIFY2(mount("tmpfs", QFile::encodeName(fs).constData(), "tmpfs", 0, "size=64k") == 0,
             strerror(errno));
    mounted = fs;
    const QString target = fs + QStringLiteral("/情歌");

    setList(10);
    answer = [&] { return std::optional<QString>(target); };
    listcmd(QStringLiteral("Save"));
    const QByteArray old = readAll(target);
    QVERIFY(!old.isEmpty());
    QVERIFY(boxes.isEmpty());

    QFile filler(fs + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    listcmd(QStringLiteral("Clear"));
    setList(2000); // far more than the free space
    listcmd(QStringLiteral("Save"));

    QCOMPARE(readAll(target), old);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().prompt.contains(target));
    QCOMPARE(QDir(fs).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("filler"), QStringLiteral("情歌")}));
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
