// Where the picture lands in the main window: a clip with a bright border
// plays in the real window and the screen is read back, so fraPlay covering
// any of the picture shows as a missing border.
#include "platform/ui.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "startup/storewiring.h"

#include <QGroupBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int borderPixels = 8;

// A 25 fps test pattern framed by a lime border, silent.
QString makeFramedClip(const QTemporaryDir &dir, const QString &name, QSize size)
{
    const QString path = dir.filePath(name);
    const QString source = QStringLiteral("testsrc=s=%1x%2:r=25:d=20,drawbox=x=0:y=0:w=iw:h=ih:"
                                          "color=0x00FF00:t=%3")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(borderPixels);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "mpeg4", "-q:v", "2",
                  "-pix_fmt", "yuv420p", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

bool isBorder(QRgb c)
{
    return qGreen(c) > 170 && qRed(c) < 90 && qBlue(c) < 90;
}

bool isBlack(QRgb c)
{
    return qRed(c) < 24 && qGreen(c) < 24 && qBlue(c) < 24;
}

// One column of what the screen shows over the video widget, top to bottom.
struct Column {
    QList<QRgb> rows;

    int firstNotBlack() const
    {
        int y = 0;
        while (y < rows.size() && isBlack(rows[y]))
            ++y;
        return y;
    }
    int lastNotBlack() const
    {
        int y = int(rows.size()) - 1;
        while (y >= 0 && isBlack(rows[y]))
            --y;
        return y;
    }
    // Border rows running from y in direction step.
    int borderRun(int y, int step) const
    {
        int n = 0;
        for (; y >= 0 && y < rows.size() && isBorder(rows[y]); y += step)
            ++n;
        return n;
    }
};

} // namespace

class TestVideoPlace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wholePictureInView_data();
    void wholePictureInView();

private:
    QTemporaryDir m_dir;
};

void TestVideoPlace::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is needed to make the clips");
    QVERIFY(m_dir.isValid());
}

void TestVideoPlace::wholePictureInView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("software");
    QTest::newRow("4:3 opengl") << QSize(320, 240) << false;
    QTest::newRow("4:3 software") << QSize(320, 240) << true;
    QTest::newRow("16:9 opengl") << QSize(320, 180) << false;
    QTest::newRow("16:9 software") << QSize(320, 180) << true;
}

void TestVideoPlace::wholePictureInView()
{
    QFETCH(QSize, size);
    QFETCH(bool, software);
    const QString clip = makeFramedClip(
        m_dir, QStringLiteral("framed%1x%2.mp4").arg(size.width()).arg(size.height()), size);
    QVERIFY(!clip.isEmpty());

    MpvPlayer::Options options;
    options.nullAudio = true;
    options.video =
        software ? MpvPlayer::Options::Video::Software : MpvPlayer::Options::Video::OpenGL;
    auto *player = new MpvPlayer(options);
    auto w = std::make_unique<FrmMain>(player);
    wireStore(w.get(), nullptr);
    w->move(40, 40);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget *video = player->widget();
    QVERIFY(video);
    // The picture stands at MediaPlayer1's place, its full width, and takes
    // what fraPlay leaves of it: down to the frame, not under it.
    const QRect place = ui::rect(2040, 120, 4815, 4095);
    QCOMPARE(video->geometry().topLeft(), place.topLeft());
    QCOMPARE(video->width(), place.width());
    QVERIFY(place.contains(video->geometry()));
    QCOMPARE(video->geometry().bottom() + 1, w->fraPlay->geometry().top());

    // Opened as the user does, through "打开文件(&P)".
    w->CommonDialog1.setResponder([clip](const CommonDialog::Request &) { return clip; });
    w->Command3_Click();
    // What the user sees over the video widget: anything covering it shows.
    const QRect area(video->mapToGlobal(QPoint(0, 0)), video->size());
    Column column;
    auto look = [&] {
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage();
        column.rows.clear();
        for (int y = 0; y < screen.height(); ++y)
            column.rows << screen.pixel(screen.width() / 2, y);
        return column.borderRun(column.firstNotBlack(), 1) >= borderPixels - 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(look(), 10000);

    const int top = column.firstNotBlack();
    const int bottom = column.lastNotBlack();
    const int visibleRows = video->height();
    // The border's whole bottom edge can be seen, and the picture stands in
    // the middle of the visible part.
    QVERIFY2(column.borderRun(bottom, -1) >= borderPixels - 2,
             qPrintable(QStringLiteral("bottom border %1 rows").arg(column.borderRun(bottom, -1))));
    const int bandAbove = top;
    const int bandBelow = visibleRows - 1 - bottom;
    QVERIFY2(qAbs(bandAbove - bandBelow) <= 2,
             qPrintable(QStringLiteral("bands %1 and %2").arg(bandAbove).arg(bandBelow)));
    // The picture fills the width, so its height follows from its shape.
    const double expected = double(video->width()) * size.height() / size.width();
    QVERIFY(qAbs(bottom - top + 1 - expected) <= 3);

    const QString shots = qEnvironmentVariable("QS_VIDEO_SHOT");
    if (!shots.isEmpty() && !software) {
        QTest::qWait(500);
        const QRect window = w->frameGeometry();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
            0, window.x(), window.y(), window.width(), window.height());
        QVERIFY(screen.save(
            QStringLiteral("%1/video-%2x%3.png").arg(shots).arg(size.width()).arg(size.height())));
    }
}

QTEST_MAIN(TestVideoPlace)
#include "tst_videoplace.moc"
