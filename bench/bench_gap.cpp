// The gap between songs: a play list of short solid-colour clips plays in real
// time in the main window, and each gap runs from the moment the player
// reports the end of one entry to the first frame of the next entry on screen
// (the video widget's framebuffer read back after the swap). Needs a display:
// bench.sh runs it under Xvfb when there is none.

#include "platform/commondialog.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "testmedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Result {
    std::vector<double> gapsMs;
    std::vector<double> startMs; // end -> the next entry open (the advance's tick and load)
    bool ok = false;
};

// Calls back after every paint of the watched widget.
class PaintWatch : public QObject {
public:
    PaintWatch(QObject *parent, std::function<void()> painted)
        : QObject(parent), m_painted(std::move(painted))
    {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Which of the clips' colours a pixel is closest to; -1 for black or grey.
int colourIndex(const QColor &c, const QList<QColor> &colours)
{
    int best = -1;
    int bestDistance = 3 * 60 * 60;
    for (int i = 0; i < colours.size(); ++i) {
        const int dr = c.red() - colours[i].red(), dg = c.green() - colours[i].green(),
                  db = c.blue() - colours[i].blue();
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

Result measure(const QString &extension, int advances)
{
    Result result;
    QTemporaryDir dir;
    const QList<QColor> colours{QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220)};
    QStringList entries;
    for (int i = 0; i < colours.size(); ++i) {
        const QString clip =
            TestMedia::makeClip(dir, QStringLiteral("song%1%2").arg(i).arg(extension), 1.0,
                                colours[i], true, QSize(320, 240));
        if (clip.isEmpty())
            return result;
        entries << clip;
    }
    const QString list =
        TestMedia::writeFile(dir, QStringLiteral("gap.drb"), Module1::listFileBytes(entries));

    Module1::reset();
    MpvPlayer::Options options;
    options.nullAudio = true; // real-time audio clock without a sound device
    auto *player = new MpvPlayer(options);
    FrmMain frm(player);
    frm.CommonDialog1.setResponder(
        [&](const CommonDialog::Request &) { return std::optional<QString>(list); });
    frm.show();
    if (!QTest::qWaitForWindowExposed(&frm))
        return result;

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot((advances + 10) * 2000, &loop, &QEventLoop::quit);
    qint64 endedAt = -1;
    int expected = -1;
    QObject::connect(player, &MpvPlayer::ended, [&] {
        endedAt = clock.nsecsElapsed();
        expected = (entries.indexOf(player->FileName()) + 1) % int(entries.size());
    });
    // A frame counts once the widget has painted it: the OpenGL widget after
    // its swap, read back from its framebuffer; the software one after its
    // paint, whose picture grab() repeats without calling mpv.
    auto seen = [&](const QColor &centre, qint64 at) {
        if (expected < 0 || colourIndex(centre, colours) != expected)
            return;
        result.gapsMs.push_back(double(at - endedAt) / 1e6);
        expected = -1;
        if (int(result.gapsMs.size()) >= advances)
            loop.quit();
    };
    QWidget *video = player->widget();
    if (auto *gl = qobject_cast<QOpenGLWidget *>(video)) {
        QObject::connect(gl, &QOpenGLWidget::frameSwapped, [&, gl] {
            if (expected < 0)
                return;
            const qint64 at = clock.nsecsElapsed();
            gl->makeCurrent();
            uchar rgba[4] = {};
            const qreal dpr = gl->devicePixelRatioF();
            gl->context()->functions()->glReadPixels(int(gl->width() * dpr / 2),
                                                     int(gl->height() * dpr / 2), 1, 1, GL_RGBA,
                                                     GL_UNSIGNED_BYTE, rgba);
            gl->doneCurrent();
            seen(QColor(rgba[0], rgba[1], rgba[2]), at);
        });
    } else {
        PaintWatch *watch = new PaintWatch(video, [&, video] {
            if (expected < 0)
                return;
            const qint64 at = clock.nsecsElapsed();
            QTimer::singleShot(0, video, [&, video, at] {
                const QImage image = video->grab().toImage();
                seen(image.pixelColor(image.width() / 2, image.height() / 2), at);
            });
        });
        video->installEventFilter(watch);
    }
    std::printf("  (%s video)\n", qobject_cast<QOpenGLWidget *>(video) ? "OpenGL" : "software");

    std::vector<double> toStart; // end -> the advance has started the next entry
    QString lastFile;
    QObject::connect(&frm.Timer1, &QTimer::timeout, [&] {
        if (expected >= 0 && player->FileName() != lastFile) {
            lastFile = player->FileName();
            toStart.push_back(double(clock.nsecsElapsed() - endedAt) / 1e6);
        }
    });
    frm.mnuOpenList_Click();
    loop.exec();
    result.ok = int(result.gapsMs.size()) >= advances;
    result.startMs = toStart;
    frm.close();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!TestMedia::ffmpegAvailable()) {
        std::fprintf(stderr, "ffmpeg is needed\n");
        return 1;
    }
    const int advances = 24;
    std::printf("gap between songs: end of one entry to the next entry's first frame, "
                "real-time playback, %d advances\n",
                advances);
    int failures = 0;
    for (const char *ext : {".mp4", ".mpg"}) {
        const Result r = measure(QString::fromLatin1(ext), advances);
        if (!r.ok) {
            std::printf("  %s: only %zu advances seen\n", ext, r.gapsMs.size());
            ++failures;
            continue;
        }
        const double med = percentile(r.gapsMs, 0.5);
        std::printf("  %-4s median %6.1f ms  p95 %6.1f ms  min %6.1f  max %6.1f   goal median <= "
                    "100 ms: %s\n",
                    ext, med, percentile(r.gapsMs, 0.95),
                    *std::min_element(r.gapsMs.begin(), r.gapsMs.end()),
                    *std::max_element(r.gapsMs.begin(), r.gapsMs.end()),
                    med <= 100 ? "met" : "MISSED");
        std::printf("        of which end to next entry open: median %6.1f ms (the 100 ms tick "
                    "waits 50 ms on average)\n",
                    percentile(r.startMs, 0.5));
    }
    return failures ? 1 : 0;
}
