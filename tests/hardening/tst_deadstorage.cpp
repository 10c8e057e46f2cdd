// Storage that stops answering (a share that drops, a pulled stick), through
// the real main window, player and editor: a FUSE file system whose reads
// hang. The window must keep answering, the advance must give up on the stuck
// entry and play the next local file, ending the program must not wait for
// mpv, and the editor must open and browse beside a dead share and give up on
// it in time when it is chosen, browsed into or searched.
#include "deadfs.h"
#include "editor/browselists.h"
#include "editor/editorstate.h"
#include "editor/editorwidgets.h"
#include "editor/frmedit.h"
#include "gapmeter.h"
#include "platform/filesystemwait.h"
#include "platform/messagebox.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "procstatus.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Module1;

class TestDeadStorage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void advanceGivesUpOnStuckEntry_data();
    void advanceGivesUpOnStuckEntry();
    void endingDoesNotWaitForStuckMpv();
    void lyricsThatNeverAnswer();
    void editorOpensBesideDeadShare();
    void choosingDeadShare();
    void browsingIntoDeadShare_data();
    void browsingIntoDeadShare();
    void searchingAcrossDeadShare_data();
    void searchingAcrossDeadShare();

private:
    // The dead song (with files beside it on its share), then a local one.
    void startList(qint64 goodBytes, bool lookupHangs = false,
                   const QList<DeadFs::File> &beside = {});
    // The share at browse/dead: its listings hang; silent, nothing answers.
    void mountDeadShare(bool silent);
    FrmEdit *openEditor();
    QString browse(const QString &relative = {}) const
    {
        return m_dir.filePath(QStringLiteral("browse")) +
               (relative.isEmpty() ? QString() : u'/' + relative);
    }

    QTemporaryDir m_dir;
    QByteArray m_deadClip; // 6 s, served from the dead file system
    QString m_good;        // 4 s, local
    DeadFs m_fs;
    DeadFs m_share;
    std::unique_ptr<FrmMain> w;
    EditorState *m_state = nullptr;
    QList<messagebox::Shown> m_messages;
};

void TestDeadStorage::initTestCase()
{
    if (!DeadFs::unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: ") + DeadFs::unavailable()));
    QVERIFY(TestMedia::ffmpegAvailable());
    const QString source = TestMedia::makeClip(m_dir, QStringLiteral("dead-source.mp4"), 6.0);
    m_good = TestMedia::makeClip(m_dir, QStringLiteral("good.mpg"), 4.0, Qt::blue);
    QVERIFY(!source.isEmpty() && !m_good.isEmpty());
    // Its index first, so opening reads only the start and playback reads on
    // in order until it reaches the part that never comes.
    const QString dead = m_dir.filePath(QStringLiteral("dead.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
                  QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                  QStringLiteral("+faststart"), dead});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile file(dead);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_deadClip = file.readAll();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("share")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("browse/dead")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("browse/local")));
    QVERIFY(!TestMedia::writeFile(m_dir, QStringLiteral("browse/local/song.mp4"), "x").isEmpty());
}

void TestDeadStorage::init()
{
    reset();
    MpvPlayer::Options options;
    // A real picture path (the software renderer, which runs offscreen), so
    // a stuck instance's renderer is set aside as well; no sound device.
    options.video = MpvPlayer::Options::Video::Software;
    options.nullAudio = true;
    w = std::make_unique<FrmMain>(new MpvPlayer(options));
    wireStore(w.get(), nullptr);
    w->Timer6.stop();
}

void TestDeadStorage::cleanup()
{
    messagebox::setResponder({});
    w.reset();
    reset();
    // Readers still stuck fail now; their instances then finish going.
    m_fs.abort();
    m_share.abort();
    QVERIFY2(MpvPlayer::waitForRetired(10000), "an mpv instance was still stuck at the end");
}

void TestDeadStorage::startList(qint64 goodBytes, bool lookupHangs,
                                const QList<DeadFs::File> &beside)
{
    QString error;
    QVERIFY2(m_fs.mount(m_dir.filePath(QStringLiteral("share")),
                        QList<DeadFs::File>{{QStringLiteral("song.mp4"), m_deadClip, goodBytes,
                                             lookupHangs}} +
                            beside,
                        false, &error),
             qPrintable(error));
    const QString list =
        TestMedia::writeFile(m_dir, QStringLiteral("list.drb"),
                             listFileBytes({m_fs.filePath(QStringLiteral("song.mp4")), m_good}));
    w->CommonDialog1.setResponder(
        [list](const CommonDialog::Request &) { return std::optional<QString>(list); });
    w->Command1_Click();
}

void TestDeadStorage::advanceGivesUpOnStuckEntry_data()
{
    QTest::addColumn<double>("goodPart");  // of the file, answered before reads hang
    QTest::addColumn<bool>("pickNext");    // the user double-clicks the next song meanwhile
    QTest::addColumn<bool>("lookupHangs"); // not even the name answers
    QTest::newRow("hangs at open") << 0.0 << false << false;
    QTest::newRow("stalls mid-file") << 0.4 << false << false;
    QTest::newRow("next song chosen during the stall") << 0.4 << true << false;
    QTest::newRow("the name itself does not answer") << 0.0 << false << true;
}

void TestDeadStorage::advanceGivesUpOnStuckEntry()
{
    QFETCH(double, goodPart);
    QFETCH(bool, pickNext);
    QFETCH(bool, lookupHangs);
    GapMeter meter;
    startList(qint64(m_deadClip.size() * goodPart), lookupHangs);
    QTRY_COMPARE(int(curindex), 0);
    QElapsedTimer since;
    since.start();
    if (goodPart > 0)
        QTRY_VERIFY_WITH_TIMEOUT(w->MediaPlayer1->CurrentPosition() > 0.2, 5000);
    // A read is stuck now (mpv's, or the listening's, which reads ahead).
    QTRY_VERIFY_WITH_TIMEOUT(m_fs.hangingRequests() > 0, 10000);
    QTest::qWait(300);
    if (goodPart > 0) {
        // Played part way, then waiting for data: stalled, not paused or ended.
        const auto *player = qobject_cast<MpvPlayer *>(w->MediaPlayer1);
        QVERIFY(player);
        QTRY_COMPARE_WITH_TIMEOUT(PlaybackStatus::name(player->status()),
                                  PlaybackStatus::name(PlaybackStatus::Status::Stalled), 3000);
    }

    QElapsedTimer call;
    call.start();
    w->MediaPlayer1->setVolume(30);
    QVERIFY2(call.elapsed() < 50, qPrintable(QString::number(call.elapsed())));

    if (pickNext) {
        w->listMain->setListIndex(1);
        w->listMain_DblClick();
    }
    QTRY_VERIFY_WITH_TIMEOUT(curindex == 1 && w->MediaPlayer1->CurrentPosition() > 0.3,
                             MpvPlayer::giveUpMs + MpvPlayer::stuckMs + 8000);
    const qint64 took = since.elapsed();
    // The stuck entry was waited for, not skipped at the first tick.
    if (!pickNext)
        QVERIFY2(took > MpvPlayer::giveUpMs - 1000, qPrintable(QString::number(took)));
    qInfo("next song after %lld ms; longest GUI gap %lld ms; peak resident %lld KiB", took,
          meter.worst, procStatus("VmHWM:"));
    // Waiting on the stuck read showed as a gap of the whole give-up time;
    // what is left is the scheduler of a busy machine.
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
    QCOMPARE(w->MediaPlayer1->FileName(), m_good);
}

void TestDeadStorage::endingDoesNotWaitForStuckMpv()
{
    startList(qint64(m_deadClip.size() * 0.4));
    QTRY_VERIFY_WITH_TIMEOUT(m_fs.hangingRequests() > 0, 10000);
    // The read that hangs may be the listening's, which reads ahead of mpv:
    // mpv itself is stuck once it waits for data.
    const auto *player = qobject_cast<MpvPlayer *>(w->MediaPlayer1);
    QVERIFY(player);
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackStatus::name(player->status()),
                              PlaybackStatus::name(PlaybackStatus::Status::Stalled), 10000);
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    // 退出, then what main() does once the event loop has ended.
    w->Command4_Click();
    w.reset();
    const qint64 took = clock.elapsed();
    qInfo("window and player gone after %lld ms", took);
    QVERIFY2(took < 500, qPrintable(QString::number(took)));
    // The stuck instance is still stuck: nothing waited for it.
    QVERIFY(!MpvPlayer::waitForRetired(100));
}

// Lyrics beside a song that never answer a read: the song plays to its end
// and the list goes on, the window answering throughout.
void TestDeadStorage::lyricsThatNeverAnswer()
{
    GapMeter meter;
    startList(-1, false,
              {{QStringLiteral("song.lrc"), QByteArray("[00:00.50]never\n"), 0, false}});
    QTRY_COMPARE(int(curindex), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_fs.hangingRequests() > 0, 10000);
    const auto *player = qobject_cast<MpvPlayer *>(w->MediaPlayer1);
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 2.0, 5000);
    QCOMPARE(PlaybackStatus::name(player->status()),
             PlaybackStatus::name(PlaybackStatus::Status::Playing));
    QTRY_VERIFY_WITH_TIMEOUT(curindex == 1 && player->CurrentPosition() > 0.3, 10000);
    QVERIFY(m_fs.hangingRequests() > 0); // the lyrics are still not read
    qInfo("longest GUI gap %lld ms", meter.worst);
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
}

void TestDeadStorage::mountDeadShare(bool silent)
{
    QString error;
    QVERIFY2(m_share.mount(browse(QStringLiteral("dead")),
                           {{QStringLiteral("song.mp4"), QByteArray("x"), -1, false}}, true,
                           &error),
             qPrintable(error));
    if (silent)
        m_share.stopAnswering();
}

FrmEdit *TestDeadStorage::openEditor()
{
    m_state = installEditor(w.get());
    m_messages.clear();
    messagebox::setResponder([this](const messagebox::Shown &s) { m_messages << s; });
    w->show();
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    return m_state->existing();
}

// Today's mounts include one that answers nothing, not even its size: the
// editor opens at once, browses elsewhere, and lists the share as not ready
// once the drive check has given up on it.
void TestDeadStorage::editorOpensBesideDeadShare()
{
    mountDeadShare(true);
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    FrmEdit *e = openEditor();
    const qint64 opened = clock.elapsed();
    QVERIFY(e);
    clock.restart();
    QVERIFY(e->Dir1->setPath(browse()));
    QCOMPARE(e->File1->Path(), browse());
    QVERIFY(e->Dir1->setPath(browse(QStringLiteral("local"))));
    QCOMPARE(e->File1->List(0), QStringLiteral("song.mp4"));
    const qint64 browsed = clock.elapsed();
    const int row = e->Drive1->findData(browse(QStringLiteral("dead")));
    QVERIFY(row > 0);
    QTRY_VERIFY_WITH_TIMEOUT(e->Drive1->itemText(row).endsWith(QStringLiteral("[未就绪]")),
                             fs::drivesLimitMs + 3000);
    const qint64 notReady = opened + browsed + clock.elapsed();
    qInfo("editor open after %lld ms, browsed in %lld ms, share not ready after %lld ms; longest "
          "GUI gap %lld ms",
          opened, browsed, notReady, meter.worst);
    QVERIFY2(opened < fs::drivesLimitMs / 3, qPrintable(QString::number(opened)));
    QVERIFY2(browsed < fs::drivesLimitMs / 3, qPrintable(QString::number(browsed)));
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
    QVERIFY(m_share.hangingRequests() > 0); // it really did not answer
    QVERIFY(m_messages.isEmpty());
}

// Chosen in the drive list before its check has given up: the folder list
// waits for it no longer than the limit, says it cannot be read, and stays.
void TestDeadStorage::choosingDeadShare()
{
    mountDeadShare(true);
    FrmEdit *e = openEditor();
    QVERIFY(e);
    QVERIFY(e->Dir1->setPath(browse(QStringLiteral("local"))));
    const QString drive = e->Drive1->Drive();
    const int row = e->Drive1->findData(browse(QStringLiteral("dead")));
    QVERIFY(row > 0);
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    e->Drive1->setCurrentIndex(row);
    const qint64 took = clock.elapsed();
    qInfo("gave up on the chosen share after %lld ms; longest GUI gap %lld ms", took, meter.worst);
    QVERIFY2(took < fs::folderLimitMs + 1000, qPrintable(QString::number(took)));
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].prompt.contains(browse(QStringLiteral("dead"))));
    QCOMPARE(e->Dir1->Path(), browse(QStringLiteral("local")));
    QCOMPARE(e->Drive1->Drive(), drive);

    // Once more: the first read is still stuck, so it fails at once.
    clock.restart();
    e->Drive1->setCurrentIndex(row);
    QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_messages.size(), 2);
}

void TestDeadStorage::browsingIntoDeadShare_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("its listing hangs") << false;
    QTest::newRow("nothing answers") << true;
}

// The share's folder opened from the folder list.
void TestDeadStorage::browsingIntoDeadShare()
{
    QFETCH(bool, silent);
    mountDeadShare(silent);
    FrmEdit *e = openEditor();
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QVERIFY(e->Dir1->setPath(browse()));
    const QList<QListWidgetItem *> found =
        e->Dir1->findItems(QStringLiteral("dead"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseDClick(e->Dir1->viewport(), Qt::LeftButton, {},
                       e->Dir1->visualItemRect(found[0]).center());
    const qint64 took = clock.elapsed();
    qInfo("gave up on the share's folder after %lld ms; longest GUI gap %lld ms", took,
          meter.worst);
    QVERIFY2(took >= fs::folderLimitMs - 100 && took < fs::folderLimitMs + 1000,
             qPrintable(QString::number(took)));
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(e->Dir1->Path(), browse());
    QCOMPARE(e->File1->Path(), browse());
    QVERIFY(m_share.hangingRequests() > 0);
}

void TestDeadStorage::searchingAcrossDeadShare_data()
{
    browsingIntoDeadShare_data();
}

// A search from the folder that holds the share: the walk gives up on the
// share, finds the local song, and ends; the second walk does not wait for
// the share again.
void TestDeadStorage::searchingAcrossDeadShare()
{
    QFETCH(bool, silent);
    mountDeadShare(silent);
    FrmEdit *e = openEditor();
    QVERIFY(e);
    QVERIFY(e->Dir1->setPath(browse()));
    e->Text1->setText(QStringLiteral("song"));
    GapMeter meter;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(e->CmdSearch, Qt::LeftButton);
    const qint64 took = clock.elapsed();
    qInfo("search across the share ended after %lld ms; longest GUI gap %lld ms", took,
          meter.worst);
    QVERIFY2(took >= fs::folderLimitMs - 100 && took < fs::folderLimitMs + 1500,
             qPrintable(QString::number(took)));
    QVERIFY2(meter.worst < 400, qPrintable(QString::number(meter.worst)));
    QCOMPARE(e->StatusBar1->panelText(1), QStringLiteral("就绪"));
    QCOMPARE(e->File1->Path(), browse(QStringLiteral("local")));
    QCOMPARE(e->StatusBar1->panelText(3), QStringLiteral("已搜索到1个文件"));
    QVERIFY(m_messages.isEmpty());
}

DEADFS_TEST_MAIN(TestDeadStorage)
#include "tst_deadstorage.moc"
