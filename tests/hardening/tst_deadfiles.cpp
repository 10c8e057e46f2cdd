// Play-list files, saves, drops, the editor's start and the file dialog on
// storage that stops answering, through the real windows: a FUSE share whose
// reads, writes or everything hang. The window keeps its 10 ms rhythm, the
// box the case calls for comes within the time limit plus a second, and
// nothing is lost.
#include "deadfs.h"
#include "dropping.h"
#include "editor/browselists.h"
#include "editor/editorstate.h"
#include "editor/frmedit.h"
#include "gapmeter.h"
#include "mainrig.h"
#include "platform/filesystemwait.h"
#include "playlist/module1.h"
#include "procstatus.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Module1;

class TestDeadFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openingListOnDeadShare_data();
    void openingListOnDeadShare();
    void savingOntoShareThatHangsOnWrite();
    void droppingFromDeadShare_data();
    void droppingFromDeadShare();
    void editorStartsInDeadFolder();
    void dialogAfterItsFolderDied();
    void deadShareCostsOneReader();

private:
    void mount(const QList<DeadFs::File> &files, bool listingHangs = false);
    FrmEdit *openEditor();
    void setList(const QStringList &entries);
    // The one box shown, and the window's answer, after an action that began
    // at clock's start.
    void expectBox(const QString &prompt, const QElapsedTimer &clock, int limitMs,
                   const GapMeter &meter);
    QString share(const QString &name = {}) const
    {
        return m_dir.filePath(QStringLiteral("share")) + (name.isEmpty() ? QString() : u'/' + name);
    }

    QTemporaryDir m_dir;
    DeadFs m_share;
    std::unique_ptr<MainRig> m_rig;
    QString m_startFolder;
};

void TestDeadFiles::initTestCase()
{
    if (!DeadFs::unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: ") + DeadFs::unavailable()));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("share")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("local")));
    QVERIFY(!TestMedia::writeFile(m_dir, QStringLiteral("local/a.mp4"), "x").isEmpty());
    m_startFolder = QDir::currentPath();
}

void TestDeadFiles::init()
{
    m_rig = std::make_unique<MainRig>();
}

void TestDeadFiles::cleanup()
{
    QDir::setCurrent(m_startFolder);
    m_rig.reset();
    // Whatever still waits on the share fails now; the next case mounts the
    // same folder and must not find reads of this one still counted stuck.
    m_share.abort();
    QTRY_COMPARE_WITH_TIMEOUT(fs::stuckReads(), 0, 5000);
}

void TestDeadFiles::mount(const QList<DeadFs::File> &files, bool listingHangs)
{
    QString error;
    QVERIFY2(m_share.mount(share(), files, listingHangs, &error), qPrintable(error));
}

FrmEdit *TestDeadFiles::openEditor()
{
    EditorState *state = installEditor(m_rig->main.get());
    wireStore(m_rig->main.get(), state);
    QTest::mouseClick(m_rig->main->Command2, Qt::LeftButton);
    return state->existing();
}

void TestDeadFiles::setList(const QStringList &entries)
{
    for (const QString &entry : entries)
        addfile(entry);
    refreshview(QStringLiteral("List"));
}

void TestDeadFiles::expectBox(const QString &prompt, const QElapsedTimer &clock, int limitMs,
                              const GapMeter &meter)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->messages.size(), 1, limitMs + 1000);
    const qint64 took = clock.elapsed();
    qInfo("box after %lld ms; longest wait of the window %lld ms", took, meter.worst);
    QCOMPARE(m_rig->messages.first().title, QStringLiteral("提示"));
    QCOMPARE(m_rig->messages.first().prompt.section(u'\n', 0, 0), prompt);
    QVERIFY2(took < limitMs + 1000, qPrintable(QString::number(took)));
    QVERIFY2(meter.worst < 100, qPrintable(QString::number(meter.worst)));
}

void TestDeadFiles::openingListOnDeadShare_data()
{
    QTest::addColumn<bool>("fromEditor");
    QTest::addColumn<bool>("silent"); // not even the file's status answers
    QTest::newRow("main window, reads hang") << false << false;
    QTest::newRow("main window, nothing answers") << false << true;
    QTest::newRow("editor, reads hang") << true << false;
    QTest::newRow("editor, nothing answers") << true << true;
}

// 打开列表 of a list file on the share: the old list stays.
void TestDeadFiles::openingListOnDeadShare()
{
    QFETCH(bool, fromEditor);
    QFETCH(bool, silent);
    mount({{QStringLiteral("list.drb"), listFileBytes({QStringLiteral("/new.mp4")}), 0, false}});
    if (silent)
        m_share.stopAnswering();
    const QStringList before{QStringLiteral("/a.mp4"), QStringLiteral("/b.mp4")};
    FrmEdit *e = fromEditor ? openEditor() : nullptr;
    setList(before);
    m_rig->answers << share(QStringLiteral("list.drb"));
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    if (e)
        QTest::mouseClick(e->cmdOpenList, Qt::LeftButton);
    else
        m_rig->main->Command1_Click();
    expectBox(QStringLiteral("无法读取列表文件:") + share(QStringLiteral("list.drb")), clock,
              fs::fileLimitMs, meter);
    QCOMPARE(listfiles, before);
    QVERIFY(m_share.hangingRequests() > 0); // the share really did not answer
}

// 保存列表 onto a share whose writes hang: the save gives up in time, and the
// write that goes on once the share answers again never takes the old list's
// place, and leaves nothing beside it.
void TestDeadFiles::savingOntoShareThatHangsOnWrite()
{
    const QByteArray old = listFileBytes({QStringLiteral("/老歌.mp4")});
    mount({{QStringLiteral("old.drb"), old, -1, false}});
    m_share.hangWrites();
    FrmEdit *e = openEditor();
    QVERIFY(e);
    setList({QStringLiteral("/a.mp4"), QStringLiteral("/b.mp4")});
    m_rig->answers << share(QStringLiteral("old.drb"));
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(e->cmdSaveList, Qt::LeftButton);
    expectBox(QStringLiteral("无法保存列表文件:") + share(QStringLiteral("old.drb")), clock,
              fs::fileLimitMs, meter);
    QVERIFY(m_share.hangingRequests() > 0);

    m_share.answerWrites();
    QTRY_COMPARE_WITH_TIMEOUT(QDir(share()).entryList(QDir::Files | QDir::Hidden),
                              QStringList{QStringLiteral("old.drb")}, 5000);
    QFile file(share(QStringLiteral("old.drb")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
}

void TestDeadFiles::droppingFromDeadShare_data()
{
    QTest::addColumn<QString>("dropped"); // below the share
    QTest::addColumn<QString>("prompt");  // the box's first line, before the path
    QTest::addColumn<int>("limitMs");
    QTest::newRow("a file") << QStringLiteral("song.mp4") << QStringLiteral("无法读取:")
                            << fs::folderLimitMs;
    QTest::newRow("a folder") << QString() << QStringLiteral("无法读取:") << fs::folderLimitMs;
    // Alone, as a list: once its status has not answered, reading it fails
    // at once.
    QTest::newRow("a list file") << QStringLiteral("list.drb")
                                 << QStringLiteral("无法读取列表文件:") << fs::folderLimitMs;
}

// A local file and an item of the share dropped together: the local one is
// added, the share's is named in the box. A list file is dropped alone.
void TestDeadFiles::droppingFromDeadShare()
{
    QFETCH(QString, dropped);
    QFETCH(QString, prompt);
    QFETCH(int, limitMs);
    mount({{QStringLiteral("song.mp4"), QByteArray("x"), -1, false},
           {QStringLiteral("list.drb"), listFileBytes({QStringLiteral("/b.mp4")}), -1, false}},
          true);
    m_share.stopAnswering();
    const bool list = dropped.endsWith(QLatin1String(".drb"));
    const QString local = m_dir.filePath(QStringLiteral("local/a.mp4"));
    QList<QUrl> urls{QUrl::fromLocalFile(share(dropped))};
    if (!list)
        urls.prepend(QUrl::fromLocalFile(local));
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    dropping::dropOn(m_rig->main.get(), urls);
    expectBox(prompt + share(dropped), clock, limitMs, meter);
    QCOMPARE(listfiles, list ? QStringList() : QStringList{local});
}

// The program's folder is on a share that has gone: the editor opens at
// once in the home folder.
void TestDeadFiles::editorStartsInDeadFolder()
{
    mount({{QStringLiteral("song.mp4"), QByteArray("x"), -1, false}}, true);
    QVERIFY(QDir::setCurrent(share()));
    m_share.stopAnswering();
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    FrmEdit *e = openEditor();
    const qint64 opened = clock.elapsed();
    QVERIFY(e);
    QTest::qWait(50); // a tick of the meter after the opening
    QTRY_COMPARE(e->Dir1->Path(), QDir::toNativeSeparators(QDir::homePath()));
    qInfo("editor open after %lld ms, browsing home after %lld ms; longest wait of the window "
          "%lld ms",
          opened, clock.elapsed(), meter.worst);
    QVERIFY2(opened < 300, qPrintable(QString::number(opened)));
    QVERIFY2(meter.worst < 100, qPrintable(QString::number(meter.worst)));
    QVERIFY(m_share.hangingRequests() > 0);
}

// The dialog reopens the folder of the list chosen last, until that folder
// stops answering: then it starts in the home folder, without waiting long.
void TestDeadFiles::dialogAfterItsFolderDied()
{
    mount({{QStringLiteral("list.drb"), listFileBytes({QStringLiteral("/a.mp4")}), -1, false}});
    m_rig->answers << share(QStringLiteral("list.drb")) << std::nullopt;
    m_rig->main->Command1_Click();
    m_rig->main->Command1_Click();
    QCOMPARE(m_rig->requests.size(), 2);
    QCOMPARE(m_rig->requests[1].folder, share());

    m_share.stopAnswering();
    m_rig->answers << std::nullopt;
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    m_rig->main->Command1_Click();
    const qint64 took = clock.elapsed();
    QTest::qWait(50);
    qInfo("dialog shown after %lld ms; longest wait of the window %lld ms", took, meter.worst);
    QCOMPARE(m_rig->requests.size(), 3);
    QCOMPARE(m_rig->requests[2].folder, QDir::homePath());
    QVERIFY2(took < CommonDialog::folderCheckMs + 1000, qPrintable(QString::number(took)));
    QVERIFY2(meter.worst < 100, qPrintable(QString::number(meter.worst)));
    QVERIFY(m_rig->messages.isEmpty());
}

// A share that dies after its top folder was listed: the first folder read
// of it waits out the limit, every other folder there fails at once, and
// only one thread stays stuck on it.
void TestDeadFiles::deadShareCostsOneReader()
{
    mount({{QStringLiteral("song.mp4"), QByteArray("x"), -1, false}});
    QVERIFY(fs::listWithin(share()).has_value());
    m_share.stopAnswering();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!fs::listWithin(share(QStringLiteral("a"))));
    const qint64 first = clock.elapsed();
    const qint64 threads = procStatus("Threads:");
    const int hanging = m_share.hangingRequests();
    QVERIFY(hanging > 0);
    clock.restart();
    for (const char *name : {"b", "c", "d", "e", "f", "g", "h", "i"})
        QVERIFY(!fs::listWithin(share(QLatin1String(name))));
    const qint64 others = clock.elapsed();
    qInfo("first folder given up on after %lld ms, eight more in %lld ms; threads %lld, then %lld",
          first, others, threads, procStatus("Threads:"));
    QVERIFY2(first >= fs::folderLimitMs - 100, qPrintable(QString::number(first)));
    QVERIFY2(others < 200, qPrintable(QString::number(others)));
    QCOMPARE(procStatus("Threads:"), threads);
    QCOMPARE(m_share.hangingRequests(), hanging); // nothing more asked of the share
    // Elsewhere, folders are read as ever.
    QVERIFY(fs::listWithin(m_dir.filePath(QStringLiteral("local"))).has_value());
}

DEADFS_TEST_MAIN(TestDeadFiles)
#include "tst_deadfiles.moc"
