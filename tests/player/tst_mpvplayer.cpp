// MpvPlayer without picture or sound: the MediaPlayer contract on real files.
#include "platform/nativename.h"
#include "player/mpvplayer.h"
#include "testmedia.h"

#include "rawtree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// As fast as the file decodes: a 2 s clip plays in a fraction of a second.
MpvPlayer::Options untimed()
{
    MpvPlayer::Options options;
    options.nullOutput = true;
    return options;
}

// Real time, for tests about what happens while a file plays.
MpvPlayer::Options realTime()
{
    MpvPlayer::Options options;
    options.nullOutput = true;
    options.untimed = false;
    return options;
}

// Open and its length known.
bool opened(const MpvPlayer &player)
{
    return player.Duration() > 0;
}

bool atEnd(const MpvPlayer &player)
{
    return player.Duration() > 0 && player.CurrentPosition() == player.Duration();
}

// Two sound tracks, as karaoke discs have them.
QString twoTrackClip(const QString &path, double seconds)
{
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    const QString args =
        QStringLiteral("-v error -y -f lavfi -i color=c=blue:s=160x120:d=%1 -f lavfi -i "
                       "sine=frequency=440:duration=%1 -f lavfi -i "
                       "sine=frequency=660:duration=%1 -map 0 -map 1 -map 2 -c:v mpeg4 "
                       "-c:a mp2")
            .arg(length);
    ffmpeg.start(QStringLiteral("ffmpeg"), args.split(QLatin1Char(' ')) << path);
    const bool made = ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    return made ? path : QString();
}

} // namespace

class TestMpvPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsToTheEndExactly();
    void playAfterTheEndStartsFromTheBeginning_data();
    void playAfterTheEndStartsFromTheBeginning();
    void setFileNameStopsAndDoesNotPlay_data();
    void setFileNameStopsAndDoesNotPlay();
    void pauseHaltsWhereItIs();
    void shortFilesEndWhileTheGuiIsBusy_data();
    void shortFilesEndWhileTheGuiIsBusy();
    void namesThatAreNotUtf8Play_data();
    void namesThatAreNotUtf8Play();
    void unplayableNamesReadZero_data();
    void unplayableNamesReadZero();
    void listFilesNeverReachTheNetwork_data();
    void listFilesNeverReachTheNetwork();
    void seekRaisesPositionChangeOnce_data();
    void seekRaisesPositionChangeOnce();
    void noWidgetWithoutPicture();
    void destroyedWhilePlaying();
    void pictureDestroyedFirst();

private:
    QTemporaryDir m_dir;
    QString m_clip; // 2 s
};

void TestMpvPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(TestMedia::ffmpegAvailable(), "the ffmpeg command is needed to make test clips");
    m_clip = TestMedia::makeClip(m_dir, QStringLiteral("clip.mpg"), 2.0);
    QVERIFY(!m_clip.isEmpty());
}

void TestMpvPlayer::playsToTheEndExactly()
{
    MpvPlayer player(untimed());
    player.Open(m_clip);
    // While it loads, position and duration never read equal, so the
    // advance does not take the file for ended.
    QVERIFY(player.CurrentPosition() != player.Duration());
    QTRY_VERIFY(opened(player));
    QVERIFY(qAbs(player.Duration() - 2.0) < 0.1);

    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 5000);
    QVERIFY(!player.isPlaying());
    QTest::qWait(100);
    QVERIFY(atEnd(player));
}

void TestMpvPlayer::playAfterTheEndStartsFromTheBeginning_data()
{
    QTest::addColumn<bool>("nameAgain");
    QTest::addColumn<bool>("busy"); // the program looks again only after the new run ended
    QTest::newRow("name set again, then Play") << true << false;
    QTest::newRow("Play alone") << false << false;
    QTest::newRow("Play alone, program busy") << false << true;
}

void TestMpvPlayer::playAfterTheEndStartsFromTheBeginning()
{
    QFETCH(bool, nameAgain);
    QFETCH(bool, busy);
    MpvPlayer player(untimed());
    player.Open(m_clip);
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 5000);
    const double duration = player.Duration();

    if (nameAgain) {
        player.setFileName(m_clip);
        QCOMPARE(player.Duration(), 0.0);
    }
    player.Play();
    if (busy) {
        QThread::msleep(600);
    } else {
        // Held at once, so the position shows where playback began.
        player.Pause();
        QTRY_COMPARE(player.Duration(), duration);
        QTest::qWait(200);
        QVERIFY2(player.CurrentPosition() < 0.5,
                 qPrintable(QString::number(player.CurrentPosition())));
        player.Play();
    }
    // And the new run is seen to end as well.
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 5000);
}

void TestMpvPlayer::setFileNameStopsAndDoesNotPlay_data()
{
    QTest::addColumn<bool>("playingBefore");
    QTest::newRow("fresh player") << false;
    QTest::newRow("same name while it plays") << true;
}

void TestMpvPlayer::setFileNameStopsAndDoesNotPlay()
{
    QFETCH(bool, playingBefore);
    MpvPlayer player(realTime());
    if (playingBefore) {
        player.Open(m_clip);
        QTRY_VERIFY(player.CurrentPosition() > 0.1);
    }
    player.setFileName(m_clip);
    QCOMPARE(player.FileName(), m_clip);
    QCOMPARE(player.CurrentPosition(), 0.0);
    QCOMPARE(player.Duration(), 0.0);
    QTest::qWait(300);
    QCOMPARE(player.CurrentPosition(), 0.0);
    QCOMPARE(player.Duration(), 0.0);
    QVERIFY(!player.isPlaying());
}

void TestMpvPlayer::pauseHaltsWhereItIs()
{
    MpvPlayer player(realTime());
    player.Open(m_clip);
    QTRY_VERIFY(player.CurrentPosition() > 0.3);
    player.Pause();
    QTest::qWait(100); // reports sent before the pause took hold
    const double where = player.CurrentPosition();
    QTest::qWait(400);
    QCOMPARE(player.CurrentPosition(), where);
    QVERIFY(where < player.Duration());
    QVERIFY(!player.isPlaying());

    player.Play();
    QTRY_VERIFY(player.CurrentPosition() > where + 0.1);

    // A file opened while paused still plays.
    player.Pause();
    player.Open(m_clip);
    QTRY_VERIFY(player.CurrentPosition() > 0.1);
    QVERIFY(player.isPlaying());
}

// A file named by raw bytes, as discs copied from Chinese Windows carry them:
// a GBK name, or bytes neither UTF-8 nor GB18030. Karaoke clips keep both
// sound tracks. The player reports the name it was given.
// A clip of a few frames can reach its end before the player has heard its
// duration; with the GUI thread slow to drain, the end may arrive first.
void TestMpvPlayer::shortFilesEndWhileTheGuiIsBusy_data()
{
    QTest::addColumn<QString>("clip");
    QTest::newRow("a few frames") << TestMedia::makeClip(m_dir, QStringLiteral("tiny.mpg"), 0.1);
    QTest::newRow("two sound tracks")
        << twoTrackClip(m_dir.filePath(QStringLiteral("tiny.mkv")), 0.2);
}

void TestMpvPlayer::shortFilesEndWhileTheGuiIsBusy()
{
    QFETCH(QString, clip);
    QVERIFY(!clip.isEmpty());
    MpvPlayer player(untimed());
    QSignalSpy ended(&player, &MediaPlayer::ended);
    for (int round = 1; round <= 15; ++round) {
        player.Open(clip);
        QElapsedTimer clock;
        clock.start();
        // Drains come late and at uneven times, as on a loaded machine.
        while (ended.count() < round && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(QRandomGenerator::global()->bounded(60));
        }
        QVERIFY2(ended.count() == round, qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(atEnd(player));
    }
}

void TestMpvPlayer::namesThatAreNotUtf8Play_data()
{
    QTest::addColumn<QByteArray>("disk"); // the file's name on disk
    QTest::addColumn<QString>("name");    // the name the player is given
    QTest::addColumn<int>("tracks");

    const QByteArray folder = QFile::encodeName(m_dir.path()) + '/';
    const QByteArray gbk = "\xC7\xE9\xB8\xE8.mpg"; // 情歌.mpg
    const QByteArray stray = "\xFF\xFE"
                             "bad\x80.mpg";
    const QByteArray karaoke = "\xC7\xE9\xB8\xE8.mkv";
    QTest::newRow("GBK name as its bytes") << gbk << nativename::fromBytes(folder + gbk) << 1;
    QTest::newRow("GBK name as its text") << gbk << m_dir.filePath(QStringLiteral("情歌.mpg")) << 1;
    QTest::newRow("stray bytes") << stray << nativename::fromBytes(folder + stray) << 1;
    QTest::newRow("karaoke, GBK name") << karaoke << nativename::fromBytes(folder + karaoke) << 2;
}

void TestMpvPlayer::namesThatAreNotUtf8Play()
{
    QFETCH(QByteArray, disk);
    QFETCH(QString, name);
    QFETCH(int, tracks);
    const QByteArray path = QFile::encodeName(m_dir.path()) + '/' + disk;
    if (::access(path.constData(), F_OK) != 0) {
        QString made = m_clip;
        QTemporaryDir work;
        if (tracks == 2) {
            made = twoTrackClip(work.filePath(QStringLiteral("two.mkv")), 1);
            QVERIFY(!made.isEmpty());
        }
        QFile in(made);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QVERIFY(rawtree::put(path, bytes));
    }

    MpvPlayer player(untimed());
    QSignalSpy ended(&player, &MediaPlayer::ended);
    player.Open(name);
    QCOMPARE(player.FileName(), name);
    QTRY_VERIFY_WITH_TIMEOUT(opened(player), 5000);
    QTRY_COMPARE(player.audioTrackCount(), tracks);
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 5000);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(player.FileName(), name);
}

void TestMpvPlayer::unplayableNamesReadZero_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.mpg"));
    QTest::newRow("empty name") << QString();
    QTest::newRow("zero-byte file")
        << TestMedia::writeFile(m_dir, QStringLiteral("empty.mpg"), QByteArray());
    QTest::newRow("random bytes named .mpg")
        << TestMedia::writeFile(m_dir, QStringLiteral("noise.mpg"), TestMedia::noiseBytes(200000));
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("http URL") << QStringLiteral("http://127.0.0.1:1/x");
    QTest::newRow("mpv protocol") << QStringLiteral("av://lavfi:color");
    QTest::newRow("local .m3u naming a URL") << TestMedia::writeFile(
        m_dir, QStringLiteral("remote.m3u"), "#EXTM3U\nhttp://127.0.0.1:1/x\n");
}

void TestMpvPlayer::unplayableNamesReadZero()
{
    QFETCH(QString, name);
    MpvPlayer player(untimed());
    // Something plays first: an unplayable name must close it.
    player.Open(m_clip);
    QTRY_VERIFY(opened(player));

    player.Open(name);
    QCOMPARE(player.FileName(), name);
    QCOMPARE(player.CurrentPosition(), 0.0);
    QTRY_COMPARE(player.Duration(), 0.0);
    QTest::qWait(100);
    QCOMPARE(player.CurrentPosition(), 0.0);
    QCOMPARE(player.Duration(), 0.0);

    player.Play();
    QTRY_COMPARE(player.Duration(), 0.0);
    QTest::qWait(100);
    QCOMPARE(player.Duration(), 0.0);
    QVERIFY(!player.isPlaying());
}

void TestMpvPlayer::listFilesNeverReachTheNetwork_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // %1 is the listening URL

    QTest::newRow("extended m3u") << QStringLiteral("list.m3u")
                                  << QByteArray("#EXTM3U\n%1/a.mpg\n");
    QTest::newRow("plain m3u") << QStringLiteral("plain.m3u") << QByteArray("%1/b.mpg\n");
    QTest::newRow("pls") << QStringLiteral("list.pls")
                         << QByteArray("[playlist]\nFile1=%1/c.mpg\n");
    QTest::newRow("mpv EDL") << QStringLiteral("cut.edl") << QByteArray("# mpv EDL v0\n%1/d.mpg\n");
    QTest::newRow("HLS") << QStringLiteral("live.m3u8")
                         << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n"
                                       "%1/e.ts\n#EXT-X-ENDLIST\n");
}

void TestMpvPlayer::listFilesNeverReachTheNetwork()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    const QByteArray text = QString::fromLatin1(content).arg(url).toUtf8();
    const QString path = TestMedia::writeFile(m_dir, name, text);

    MpvPlayer player(untimed());
    player.Open(path);
    QTRY_COMPARE(player.Duration(), 0.0);
    QVERIFY2(!server.waitForNewConnection(300), "mpv connected to the address in the file");
    QCOMPARE(player.CurrentPosition(), 0.0);
    QCOMPARE(player.Duration(), 0.0);
}

void TestMpvPlayer::seekRaisesPositionChangeOnce_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("tolerance"); // how far playback moves while we look
    QTest::newRow("playing") << QStringLiteral("playing") << 1.2 << 0.2;
    QTest::newRow("paused") << QStringLiteral("paused") << 1.2 << 0.05;
    QTest::newRow("ended") << QStringLiteral("ended") << 1.2 << 0.05;
    // Lands at the end again: the end must be seen anew.
    QTest::newRow("ended, past the end") << QStringLiteral("ended") << 5.0 << 0.05;
}

void TestMpvPlayer::seekRaisesPositionChangeOnce()
{
    QFETCH(QString, state);
    QFETCH(double, target);
    QFETCH(double, tolerance);
    MpvPlayer player(state == u"ended" ? untimed() : realTime());
    QSignalSpy spy(&player, &MediaPlayer::PositionChange);
    player.Open(m_clip);
    if (state == u"ended")
        QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 5000);
    else
        QTRY_VERIFY(player.CurrentPosition() > 0.3);
    // Held, so the position after the jump stays put (and untimed playback
    // does not run on to the end at once).
    if (state != u"playing") {
        player.Pause();
        QTest::qWait(100);
    }
    // Neither the load nor plain playback is a jump.
    QCOMPARE(spy.count(), 0);

    const double before = player.CurrentPosition();
    const double duration = player.Duration();
    player.seek(target);
    QTRY_COMPARE(spy.count(), 1);
    const double from = spy.at(0).at(0).toDouble();
    const double to = spy.at(0).at(1).toDouble();
    QVERIFY2(qAbs(from - before) <= tolerance, qPrintable(QString::number(from)));
    QVERIFY2(qAbs(to - qMin(target, duration)) <= tolerance, qPrintable(QString::number(to)));
    if (target >= duration)
        QTRY_VERIFY(atEnd(player));

    QTest::qWait(200);
    QCOMPARE(spy.count(), 1);
}

void TestMpvPlayer::noWidgetWithoutPicture()
{
    MpvPlayer player(untimed());
    QCOMPARE(player.widget(), nullptr);
    player.setFocus();
    player.Open(m_clip);
    QTRY_VERIFY(opened(player));
}

void TestMpvPlayer::destroyedWhilePlaying()
{
    auto player = std::make_unique<MpvPlayer>(realTime());
    player->Open(m_clip);
    QTRY_VERIFY(player->CurrentPosition() > 0.1);
    player.reset();
    // Queued wake-ups of the dead player must not run, and mpv starts afresh.
    QTest::qWait(100);
    MpvPlayer next(untimed());
    next.Open(m_clip);
    QTRY_VERIFY(opened(next));
}

// The window that holds the picture may go before the player: the player
// never reaches for the picture again (the sanitizer build sees any touch),
// and a file it can no longer show reads 0 and 0, as any unplayable file.
void TestMpvPlayer::pictureDestroyedFirst()
{
    MpvPlayer::Options options;
    options.video = MpvPlayer::Options::Video::Software;
    options.nullAudio = true;
    MpvPlayer player(options);
    QVERIFY(player.widget());
    delete player.widget();
    QCOMPARE(player.widget(), nullptr);
    player.Open(m_clip);
    // Not a number while the file opens.
    QVERIFY(!(player.Duration() == player.CurrentPosition()));
    QTRY_VERIFY_WITH_TIMEOUT(player.Duration() == player.CurrentPosition(), 10000);
    QCOMPARE(player.Duration(), 0.0);
}

QTEST_MAIN(TestMpvPlayer)
#include "tst_mpvplayer.moc"
