// The next file opened ahead: what plays is always the file named, whether
// the hint was right, wrong or not a file at all.
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Module1;

namespace {

// Sound goes to a file: a real sound output, with which mpv goes on to the
// queued file by itself and the player takes it over.
QString g_soundFile;

MpvPlayer::Options untimed(bool realTime = false)
{
    MpvPlayer::Options options;
    options.nullOutput = true;
    options.untimed = !realTime;
    options.pcmFile = g_soundFile;
    return options;
}

bool atEnd(const MediaPlayer &player)
{
    return player.Duration() > 0 && player.CurrentPosition() == player.Duration();
}

} // namespace

class TestNextHint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void advancePlaysTheNamedEntry_data();
    void advancePlaysTheNamedEntry();
    void endHoldsWithoutTheHint();
    void hintNobodyTakesIsNotPlayed();
    void hintThatIsNoFileIsNeverOpened_data();
    void hintThatIsNoFileIsNeverOpened();

private:
    // Each clip has its own length, so the length mpv reports tells which
    // file it really opened.
    double length(const QString &clip) const { return 1.0 + 0.5 * m_clips.indexOf(clip); }
    // The name, marked when mpv's length does not match that name's file.
    QString describe(const MediaPlayer &player) const;

    QTemporaryDir m_dir;
    QStringList m_clips;
};

void TestNextHint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestMedia::ffmpegAvailable());
    g_soundFile = m_dir.filePath(QStringLiteral("sound.raw"));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        m_clips << TestMedia::makeClip(m_dir, QStringLiteral("clip%1.mp4").arg(i), 1.0 + 0.5 * i,
                                       colours[i]);
        QVERIFY(!m_clips.last().isEmpty());
    }
}

void TestNextHint::cleanup()
{
    reset();
}

QString TestNextHint::describe(const MediaPlayer &player) const
{
    const QString name = player.FileName();
    const double duration = player.Duration();
    return qAbs(duration - length(name)) < 0.1 ? name
                                               : name + QStringLiteral(" played as %1 s").arg(duration);
}

void TestNextHint::advancePlaysTheNamedEntry_data()
{
    // Indexes into the clips: the list played first, the one it is changed
    // to right after its first entry started (empty: unchanged), and the
    // files that should end, in order.
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QList<int>>("changedTo");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("hint right, round and round") << QList<int>{0, 1, 2} << QList<int>{}
                                                 << QList<int>{0, 1, 2, 0, 1};
    // The hint for entry 1 was clip 1; the list now has clip 2 there.
    QTest::newRow("list changed under the hint") << QList<int>{0, 1} << QList<int>{0, 2}
                                                 << QList<int>{0, 2, 0, 2};
    // One entry: the hint is the file that plays.
    QTest::newRow("one entry") << QList<int>{1} << QList<int>{} << QList<int>{1, 1};
}

void TestNextHint::advancePlaysTheNamedEntry()
{
    QFETCH(QList<int>, list);
    QFETCH(QList<int>, changedTo);
    QFETCH(QList<int>, expected);
    auto names = [this](const QList<int> &indexes) {
        QStringList out;
        for (int i : indexes)
            out << m_clips.at(i);
        return out;
    };
    reset();
    auto *player = new MpvPlayer(untimed());
    // Each file as it ends, seen before the advance (connected later) moves
    // on: nothing is missed however briefly a file plays.
    QStringList played;
    connect(player, &MediaPlayer::ended, this, [&] { played << describe(*player); });
    FrmMain w(player);
    w.Timer6.stop();
    listfiles = names(list);
    curindex = -1;
    w.Timer1.start();
    // The first entry starts, and the hint for the second goes out.
    w.Timer1_Timer();
    QCOMPARE(player->FileName(), m_clips.at(list.first()));
    if (!changedTo.isEmpty())
        listfiles = names(changedTo);
    QTRY_VERIFY_WITH_TIMEOUT(played.size() >= expected.size(), 20000);
    w.Timer1.stop();
    QCOMPARE(played.mid(0, expected.size()), names(expected));
}

void TestNextHint::endHoldsWithoutTheHint()
{
    // The hint withdrawn (the advance stopped): the file stays open at its
    // end, so a seek back still works, rather than mpv going on to the hint.
    MpvPlayer player(untimed(true));
    player.Open(m_clips.at(0));
    player.setNextHint(m_clips.at(1));
    QTest::qWait(400); // queued in mpv by now
    player.setNextHint({});
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 10000);
    QTest::qWait(300);
    QVERIFY(atEnd(player));
    QCOMPARE(player.FileName(), m_clips.at(0));
    QSignalSpy moved(&player, &MediaPlayer::PositionChange);
    player.Pause();
    QTest::qWait(100);
    player.seek(0.5);
    QTRY_COMPARE(moved.count(), 1);
    const double to = moved.at(0).at(1).toDouble();
    QVERIFY2(qAbs(to - 0.5) < 0.05, qPrintable(QString::number(to)));
    QVERIFY(qAbs(player.Duration() - length(m_clips.at(0))) < 0.1);
}

void TestNextHint::hintNobodyTakesIsNotPlayed()
{
    // mpv goes on to the queued file at the end; when the end's listener
    // does not name it, it stops there: the end stands, once, and Play()
    // starts the same file again.
    MpvPlayer player(untimed(true));
    QSignalSpy ended(&player, &MediaPlayer::ended);
    player.Open(m_clips.at(0));
    player.setNextHint(m_clips.at(1));
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 10000);
    QTest::qWait(500);
    QVERIFY(atEnd(player));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(player.FileName(), m_clips.at(0));
    QVERIFY(qAbs(player.Duration() - length(m_clips.at(0))) < 0.1);
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition() > 0.2 && !atEnd(player), 5000);
    QVERIFY(qAbs(player.Duration() - length(m_clips.at(0))) < 0.1);
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(player), 10000);
    QCOMPARE(ended.count(), 2);
}

void TestNextHint::hintThatIsNoFileIsNeverOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestNextHint::hintThatIsNoFileIsNeverOpened()
{
    QFETCH(QString, kind);
    const QString name = m_dir.filePath(QStringLiteral("next-") + kind);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("next-folder")));
    auto player = std::make_unique<MpvPlayer>(untimed());
    player->Open(m_clips.at(0));
    player->setNextHint(name);
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(*player), 10000);
    QTest::qWait(200); // an opener started at the end would have the FIFO by now
    if (kind == QLatin1String("fifo")) {
        // Opening the writing end without waiting works only with a reader.
        const int writer = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
        const bool read = writer >= 0;
        if (writer >= 0)
            ::close(writer); // lets a stuck reader go
        QVERIFY2(!read, "mpv opened the hinted FIFO");
    }
    // The named next file plays as usual.
    player->setFileName(m_clips.at(2));
    player->Play();
    QTRY_VERIFY(player->Duration() > 0);
    QVERIFY(qAbs(player->Duration() - length(m_clips.at(2))) < 0.1);
    QTRY_VERIFY_WITH_TIMEOUT(atEnd(*player), 10000);
    player.reset();
    QVERIFY(MpvPlayer::waitForRetired(3000));
    QFile::remove(name);
    QDir(m_dir.path()).rmdir(QStringLiteral("next-folder"));
}

QTEST_MAIN(TestNextHint)
#include "tst_nexthint.moc"
