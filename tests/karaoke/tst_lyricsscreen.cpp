// Lyrics and subtitles beside a song, as they show on a real display: the
// line at its time, filling as it is sung with the coming line under it,
// read right from each encoding lyrics files come in; an .srt beside a
// video; the picture of a song without one; 歌词 hiding them for the songs
// that follow. With QS_SCREENSHOT_DIR set, the screens are also written there.
#include "cdgwriter.h"
#include "handovers.h"
#include "mainrig.h"
#include "screengrab.h"
#include "zipwriter.h"
#include "soundserver.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

namespace {

// What the lower half of the picture shows: the sung part of a line (warm),
// the unsung part (white) and the coming line (grey), as pixel counts, and
// the columns the text spans.
struct Lyric {
    int sung = 0, unsung = 0, coming = 0;
    int left = -1, right = -1;
    int text() const { return sung + unsung + coming; }
};

Lyric lyricOf(const QImage &image)
{
    Lyric l;
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int r = c.red(), g = c.green(), b = c.blue();
            bool text = true;
            if (r > 200 && g > 70 && g < 170 && b < 110)
                ++l.sung;
            else if (r > 235 && g > 235 && b > 235)
                ++l.unsung;
            else if (r > 120 && qAbs(r - g) < 16 && qAbs(g - b) < 16)
                ++l.coming;
            else
                text = false;
            if (text) {
                l.left = l.left < 0 ? x : qMin(l.left, x);
                l.right = qMax(l.right, x);
            }
        }
    }
    return l;
}

// How many rows between the two fractions of the height hold white text.
int brightRows(const QImage &image, double from, double to)
{
    int rows = 0;
    for (int y = int(image.height() * from); y < int(image.height() * to); ++y) {
        int bright = 0;
        for (int x = 0; x < image.width(); ++x)
            bright += qGray(image.pixel(x, y)) > 200;
        rows += bright > 2;
    }
    return rows;
}

bool run(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                  QStringLiteral("-y")} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

const QString kLrc = QStringLiteral("[00:02.00]月亮代表我的心 Moon\n"
                                    "[00:05.50]你问我爱你有多深\n"
                                    "[00:09.00]\n");
// The same line with word times: all but its last word sung within 0.6 s,
// which an even fill over the line would take 3 s for, then the last word
// slowly. A translation of the
// same time stands under it, grey.
const QString kWordLrc =
    QStringLiteral("[ti:月亮代表我的心]\n"
                   "[00:02.00]<00:02.00>月亮代表我的心<00:02.60> Moon<00:08.00>\n"
                   "[00:02.00]The moon stands for my heart\n"
                   "[00:08.00]你问我爱你有多深\n"
                   "[00:09.00]\n");

QByteArray encoded(const QString &text, const QString &how)
{
    if (how == QLatin1String("UTF-8 with a mark"))
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (how == QLatin1String("UTF-16LE with a mark")) {
        QStringEncoder to(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return to.encode(text);
    }
    if (how == QLatin1String("GBK")) {
        QStringEncoder to("GB18030");
        return to.encode(text);
    }
    return text.toUtf8();
}

// Six seconds of CD+G: dark blue, then a red block from 2 s.
QByteArray blueThenRed()
{
    CdgWriter cdg;
    cdg.setPalette({QColor(0x10, 0x20, 0x80), QColor(0xf0, 0x10, 0x10)});
    cdg.clear(0);
    cdg.border(0);
    cdg.at(2.0);
    cdg.fillRect(1, QRect(96, 72, 108, 72));
    cdg.at(6.0);
    return cdg.bytes();
}

bool isRed(const QColor &c)
{
    return c.red() > 180 && c.blue() < 60;
}

bool isBlue(const QColor &c)
{
    return c.blue() > 100 && c.red() < 60;
}

QColor centreOf(QWidget *picture)
{
    const QImage image = screenOf(picture);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestLyricsScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lrcLineFillsAtItsTime();
    void subtitlesBesideAVideo();
    void lyricsCommandCarriesOver();
    void coverArtComesFirst();
    void mp3gShowsItsGraphics_data();
    void mp3gShowsItsGraphics();
    void besideFollowsTheAdvance();

private:
    // A sound-only song of seconds with lyrics beside it (none when empty).
    QString song(const QString &name, double seconds, const QByteArray &lrc);
    void play(const QString &file);

    QTemporaryDir dir;
    sound::Server server; // our picture goes where sound plays
    std::unique_ptr<MainRig> rig;
    FrmMain *w = nullptr;
    MpvPlayer *player = nullptr;
};

void TestLyricsScreen::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
}

void TestLyricsScreen::init()
{
    player = new MpvPlayer(MpvPlayer::Options{});
    rig = std::make_unique<MainRig>(player, MainRig::Ticks::LabelsRunning);
    w = rig->main.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestLyricsScreen::cleanup()
{
    rig.reset();
}

QString TestLyricsScreen::song(const QString &name, double seconds, const QByteArray &lrc)
{
    const QString path = dir.filePath(name + QStringLiteral(".mp3"));
    if (!run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("sine=f=330:d=%1").arg(seconds), path}))
        return {};
    if (!lrc.isEmpty()) {
        // An upper-case extension is found as well.
        QFile file(dir.filePath(name + QStringLiteral(".LRC")));
        if (!file.open(QIODevice::WriteOnly) || file.write(lrc) != lrc.size())
            return {};
    }
    return path;
}

void TestLyricsScreen::play(const QString &file)
{
    Module1::addfile(file);
    Module1::refreshview(QStringLiteral("List"));
    w->listMain->setListIndex(Module1::listfiles.size() - 1);
    w->listMain_DblClick();
}

// In every encoding: before the line, only the coming line (grey); inside
// it, the sung part grows and the next line waits under it; each encoding
// shows the same text as UTF-8 does, not a width of wrong characters. With
// word times the fill follows the words, not the line's time.
void TestLyricsScreen::lrcLineFillsAtItsTime()
{
    QWidget *picture = player->widget();
    QVERIFY(picture);
    int utf8Width = 0;
    const QString words = QStringLiteral("word by word");
    for (const QString &how : {QStringLiteral("UTF-8"), QStringLiteral("UTF-8 with a mark"),
                              QStringLiteral("UTF-16LE with a mark"), QStringLiteral("GBK"),
                              words}) {
        const QByteArray lrc = how == words ? kWordLrc.toUtf8() : encoded(kLrc, how);
        const QString file = song(how == words ? QStringLiteral("邓丽君 - 月亮代表我的心")
                                               : QStringLiteral("song %1").arg(how),
                                  10, lrc);
        QVERIFY(!file.isEmpty());
        play(file);
        // The song before may still show until this one starts.
        QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 0.1 && player->CurrentPosition() < 1.5; }, 8000));
        QImage beforeImage;
        Lyric before;
        QVERIFY(QTest::qWaitFor(
            [&] { return (before = lyricOf(beforeImage = screenOf(picture))).coming > 30; }, 5000));
        QVERIFY2(player->CurrentPosition() < 1.9,
                 qPrintable(QString::number(player->CurrentPosition())));
        QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 2.8; }, 5000));
        const QImage early = screenOf(picture);
        QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 4.4; }, 5000));
        const QImage late = screenOf(picture);
        if (how == QLatin1String("UTF-8"))
            save(early, QStringLiteral("lyrics-window.png"));
        const Lyric a = lyricOf(early), b = lyricOf(late);
        qInfo("%s: before %d/%d/%d, early %d/%d/%d, late %d/%d/%d; text from %d to %d",
              qPrintable(how), before.sung, before.unsung, before.coming, a.sung, a.unsung, a.coming,
              b.sung, b.unsung, b.coming, b.left, b.right);
        QVERIFY2(before.sung == 0 && before.unsung < 10, qPrintable(how));
        QVERIFY2(a.coming > 50 && b.coming > 50, qPrintable(how));
        if (how == words) {
            // The file's title in the middle, and the song's name on our
            // picture above it, apart.
            const int name = brightRows(beforeImage, 0.10, 0.30);
            const int title = brightRows(beforeImage, 0.36, 0.50);
            QVERIFY2(name > 5 && title > 5,
                     qPrintable(QStringLiteral("%1 %2").arg(name).arg(title)));
            // Most of the line at once, then its last word slowly.
            QVERIFY2(a.sung > 2 * a.unsung && b.sung > a.sung && b.unsung < a.unsung,
                     qPrintable(how));
            continue;
        }
        // Evenly: about a quarter of the line, then half of it.
        QVERIFY2(a.sung > 20 && a.sung < a.unsung && b.sung > a.sung * 3 / 2 &&
                     b.unsung < a.unsung,
                 qPrintable(how));
        if (how == QLatin1String("UTF-8")) {
            utf8Width = b.right - b.left;
        } else {
            QVERIFY2(qAbs(b.right - b.left - utf8Width) <= utf8Width / 10,
                     qPrintable(QStringLiteral("%1: %2 px wide, UTF-8 %3")
                                    .arg(how).arg(b.right - b.left).arg(utf8Width)));
        }
    }
    save(screenOf(w), QStringLiteral("lyrics-main.png"));
    w->setVideoFullScreen(true);
    QTest::qWait(600);
    const Lyric full = lyricOf(screenOf(picture));
    QVERIFY(full.text() > 200);
    save(screenOf(picture), QStringLiteral("lyrics-full.png"));
}

// An .srt beside a video shows over its picture at its time.
void TestLyricsScreen::subtitlesBesideAVideo()
{
    const QString clip =
        TestMedia::makeClip(dir, QStringLiteral("clip.mp4"), 6.0, QColor(0x20, 0x30, 0x60));
    QVERIFY(!clip.isEmpty());
    QFile srt(dir.filePath(QStringLiteral("clip.srt")));
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:02,000 --> 00:00:05,000\n字幕 Subtitle\n");
    srt.close();
    QWidget *picture = player->widget();
    play(clip);
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 0.8; }, 5000));
    const Lyric before = lyricOf(screenOf(picture));
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 2.8; }, 5000));
    const Lyric during = lyricOf(screenOf(picture));
    QVERIFY2(before.unsung < 10 && during.unsung > 50,
             qPrintable(QStringLiteral("%1 %2").arg(before.unsung).arg(during.unsung)));
}

// A song without a picture gets ours, not black; 歌词 hides the lyrics, and
// the next song starts with them hidden until 歌词 again.
void TestLyricsScreen::lyricsCommandCarriesOver()
{
    QWidget *picture = player->widget();
    const QString first = song(QStringLiteral("first"), 8, kLrc.toUtf8());
    const QString second = song(QStringLiteral("second"), 8, kLrc.toUtf8());
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    play(first);
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 3.0; }, 5000));
    const QImage shown = screenOf(picture);
    qint64 light = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            light += qGray(shown.pixel(x, y));
    }
    QVERIFY2(light / (shown.width() * shown.height()) > 20, "the picture is black");
    QVERIFY(lyricOf(shown).sung > 20);
    QTest::keyClick(picture, Qt::Key_L);
    QVERIFY(!player->lyricsShown());
    QTest::qWait(500);
    QVERIFY(lyricOf(screenOf(picture)).text() < 20);
    play(second);
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 3.0; }, 5000));
    QVERIFY(lyricOf(screenOf(picture)).text() < 20);
    QTest::keyClick(picture, Qt::Key_L);
    QTRY_VERIFY_WITH_TIMEOUT(lyricOf(screenOf(picture)).sung > 20, 2000);
}

// A sound file with its cover art inside shows the cover, not our picture.
void TestLyricsScreen::coverArtComesFirst()
{
    const QString plain = song(QStringLiteral("bare"), 6, {});
    QVERIFY(!plain.isEmpty());
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    QImage green(320, 320, QImage::Format_RGB32);
    green.fill(QColor(0x20, 0xc0, 0x40));
    QVERIFY(green.save(cover));
    const QString covered = dir.filePath(QStringLiteral("covered.mp3"));
    QVERIFY(run({QStringLiteral("-i"), plain, QStringLiteral("-i"), cover, QStringLiteral("-map"),
                 QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
                 QStringLiteral("copy"), QStringLiteral("-disposition:v"),
                 QStringLiteral("attached_pic"), covered}));
    QWidget *picture = player->widget();
    play(covered);
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 1.5; }, 5000));
    QTest::qWait(300);
    const QImage image = screenOf(picture);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY2(centre.green() > 150 && centre.red() < 80 && centre.blue() < 100,
             qPrintable(centre.name()));
}

void TestLyricsScreen::mp3gShowsItsGraphics_data()
{
    QTest::addColumn<QString>("inTheList");
    QTest::newRow("the sound file in the list") << QStringLiteral("mp3");
    QTest::newRow("the .cdg in the list") << QStringLiteral("cdg");
    QTest::newRow("a zip of the pair") << QStringLiteral("zip");
}

// MP3+G: the CD+G graphics beside the sound are its picture, in step with
// it (dark blue, then red from 2 s), and the position follows the sound,
// which goes on after the last drawing.
void TestLyricsScreen::mp3gShowsItsGraphics()
{
    QFETCH(QString, inTheList);
    const QString name = QStringLiteral("cdg ") + inTheList;
    const QString sound = song(name, 6, {});
    QVERIFY(!sound.isEmpty());
    const QByteArray cdg = blueThenRed();
    const QString graphics = dir.filePath(name + QStringLiteral(".cdg"));
    QString entry = inTheList == QLatin1String("cdg") ? graphics : sound;
    if (inTheList == QLatin1String("zip")) {
        // The pair only inside the zip, under a folder of a name with a '|'.
        QFile mp3(sound);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const QByteArray zipped = zipOf({{"song.mp3", mp3.readAll()}, {"song.CDG", cdg}});
        mp3.close();
        QVERIFY(QFile::remove(sound));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a|b")));
        entry = dir.filePath(QStringLiteral("a|b/karaoke song.zip"));
        QFile zip(entry);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.write(zipped);
    } else {
        QFile file(graphics);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cdg);
    }
    QWidget *picture = player->widget();
    play(entry);
    const auto centre = [&] { return centreOf(picture); };
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 1.0; }, 5000));
    const QColor before = centre();
    QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > 2.8; }, 5000));
    const QColor after = centre();
    qInfo("centre before 2 s: %s, after: %s; length %.2f s", qPrintable(before.name()),
          qPrintable(after.name()), player->Duration());
    QVERIFY2(isBlue(before), qPrintable(before.name()));
    QVERIFY2(isRed(after), qPrintable(after.name()));
    QVERIFY(qAbs(player->Duration() - 6.0) < 0.3);
    // A seek lands where it was asked, sound and picture: the picture as
    // drawn up to there, though CD+G draws only now and then.
    for (const auto &[target, red] : {std::pair{1.0, false}, {4.0, true}, {1.5, false}}) {
        player->seek(target);
        QTest::qWait(500);
        const double at = player->CurrentPosition();
        const QColor shown = centre();
        qInfo("seek to %.1f: at %.2f, centre %s", target, at, qPrintable(shown.name()));
        QVERIFY2(at > target + 0.1 && at < target + 0.8,
                 qPrintable(QString::number(at)));
        QVERIFY2(red ? isRed(shown) : isBlue(shown), qPrintable(shown.name()));
    }
    // Past the last drawing, the position still moves with the sound.
    QVERIFY2(QTest::qWaitFor([&] { return player->CurrentPosition() > 4.5; }, 5000),
             qPrintable(QString::number(player->CurrentPosition())));
}

// A song reached by the advance, which mpv went on to by itself: what lies
// beside it is still found and shown, and seeking in its CD+G still draws
// it up to there; the lyrics of the song before are gone.
void TestLyricsScreen::besideFollowsTheAdvance()
{
    const QString first = song(QStringLiteral("advance first"), 4, kLrc.toUtf8());
    const QString second = song(QStringLiteral("advance second"), 6, {});
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QFile graphics(dir.filePath(QStringLiteral("advance second.cdg")));
    QVERIFY(graphics.open(QIODevice::WriteOnly));
    graphics.write(blueThenRed());
    graphics.close();
    const HandOvers handOvers;
    QWidget *picture = player->widget();
    Module1::addfile(first);
    Module1::addfile(second);
    Module1::refreshview(QStringLiteral("List"));
    w->listMain->setListIndex(0);
    w->listMain_DblClick();
    QVERIFY(QTest::qWaitFor(
        [&] { return player->FileName() == first && player->CurrentPosition() > 3.0; }, 8000));
    QVERIFY(lyricOf(screenOf(picture)).sung > 20);
    QVERIFY(QTest::qWaitFor(
        [&] { return player->FileName() == second && player->CurrentPosition() > 2.8; }, 8000));
    QCOMPARE(handOvers.taken(), 1);
    const QImage shown = screenOf(picture);
    QVERIFY2(isRed(shown.pixelColor(shown.width() / 2, shown.height() / 2)),
             qPrintable(shown.pixelColor(shown.width() / 2, shown.height() / 2).name()));
    QCOMPARE(lyricOf(shown).sung, 0);
    player->seek(1.0);
    QTest::qWait(500);
    QVERIFY2(player->CurrentPosition() < 1.8,
             qPrintable(QString::number(player->CurrentPosition())));
    QVERIFY2(isBlue(centreOf(picture)), qPrintable(centreOf(picture).name()));
}

QTEST_MAIN(TestLyricsScreen)
#include "tst_lyricsscreen.moc"
