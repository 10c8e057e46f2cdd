// Kinds of songs the advance must not skip, through the real main window and
// player on a machine without a sound device: raw streams whose length is not
// known, sound-only files and pictures. And nothing reaches the terminal.
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

using namespace Module1;

namespace {

// Everything written to the process's stderr (fd 2) while it lives, whoever
// writes it: Qt, mpv, or libraries under mpv.
class StderrCapture {
public:
    StderrCapture()
    {
        if (m_file.open()) {
            std::fflush(stderr);
            m_saved = ::dup(2);
            ::dup2(m_file.handle(), 2);
        }
    }
    ~StderrCapture() { restore(); }
    QByteArray restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestSongKinds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playedToTheEnd_data();
    void playedToTheEnd();

private:
    QTemporaryDir m_dir;
    QString m_next;
};

void TestSongKinds::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    m_next = TestMedia::makeClip(m_dir, QStringLiteral("next.mpg"), 3.0, Qt::blue, false);
    QVERIFY(!m_next.isEmpty());
}

void TestSongKinds::playedToTheEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shortestMs"); // the entry must last at least this
    QTest::addColumn<int>("longestMs");
    QTest::addColumn<bool>("moves"); // the position moves while it plays
    QTest::addColumn<QByteArray>("device");
    const QByteArray missing = "alsa/quillsong-no-such-device";
    QTest::newRow("raw H.264, length unknown")
        << QStringLiteral("song.h264") << 1500 << 6000 << true << missing;
    QTest::newRow("MPEG-2 elementary stream")
        << QStringLiteral("song.m2v") << 1500 << 6000 << true << missing;
    QTest::newRow("elementary stream named .mpv")
        << QStringLiteral("song.mpv") << 1500 << 6000 << true << missing;
    QTest::newRow("mp3, no sound device")
        << QStringLiteral("song.mp3") << 1500 << 6000 << true << missing;
    QTest::newRow("wav, no sound device")
        << QStringLiteral("song.wav") << 1500 << 6000 << true << missing;
    QTest::newRow("flac, no sound device")
        << QStringLiteral("song.flac") << 1500 << 6000 << true << missing;
    // mpv's own choice of output, as the program runs: every sound system
    // it tries (PipeWire, PulseAudio, ALSA, JACK) fails quietly here.
    QTest::newRow("mp3, sound output of mpv's choice")
        << QStringLiteral("song.mp3") << 1500 << 6000 << true << QByteArray();
    QTest::newRow("picture") << QStringLiteral("picture.png") << 4500 << 9000 << false << missing;
}

void TestSongKinds::playedToTheEnd()
{
    QFETCH(QString, name);
    QFETCH(int, shortestMs);
    QFETCH(int, longestMs);
    QFETCH(bool, moves);
    QFETCH(QByteArray, device);
    const QString song = TestMedia::makeMedia(m_dir, name, 2.0);
    QVERIFY(!song.isEmpty());
    const QString list =
        TestMedia::writeFile(m_dir, QStringLiteral("kinds.drb"), listFileBytes({song, m_next}));

    QByteArray output;
    {
        StderrCapture capture;
        reset();
        // What the program uses, with a sound device that does not exist.
        MpvPlayer::Options options;
        options.video = MpvPlayer::Options::Video::Software;
        options.audioDevice = device;
        auto w = std::make_unique<FrmMain>(new MpvPlayer(options));
        wireStore(w.get(), nullptr);
        w->Timer6.stop();
        w->CommonDialog1.setResponder(
            [list](const CommonDialog::Request &) { return std::optional<QString>(list); });
        w->Command1_Click();
        QTRY_COMPARE(int(curindex), 0);
        QElapsedTimer clock;
        clock.start();
        double furthest = 0;
        while (curindex == 0 && clock.elapsed() < longestMs + 2000) {
            QTest::qWait(20);
            if (curindex == 0)
                furthest = qMax(furthest, w->MediaPlayer1->CurrentPosition());
        }
        const qint64 took = clock.elapsed();
        qInfo("%s lasted %lld ms, position reached %.2f s", qPrintable(name), took, furthest);
        QCOMPARE(int(curindex), 1);
        QVERIFY2(took >= shortestMs && took <= longestMs, qPrintable(QString::number(took)));
        if (moves)
            QVERIFY2(furthest > 1.0, qPrintable(QString::number(furthest)));
        // And the next song plays.
        QTRY_VERIFY(w->MediaPlayer1->CurrentPosition() > 0.3);
        w.reset();
        reset();
        output = capture.restore();
    }
    QVERIFY2(output.isEmpty(), output.left(2000).constData());
}

QTEST_MAIN(TestSongKinds)
#include "tst_songkinds.moc"
