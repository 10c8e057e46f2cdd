// The karaoke script drawn by libass, as mpv draws it: the title before the
// singing, the sung line filling from the left in the warm colour as time
// passes, and the coming line under it in grey, never filling.
#include "lyrics/assscript.h"

#include <QDebug>
#include <QTest>

#include <cstdarg>

#include <ass/ass.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace lyrics;

namespace {

// Pixels of a frame counted by colour, in the bands of the title (around the
// middle), of the sung line and of the coming line under it.
constexpr int kTitleTop = 200, kLinesTop = 450, kNextTop = 625;

struct Count {
    int sung = 0, unsung = 0, grey = 0;
    qint64 sungX = 0, unsungX = 0; // summed, for where each lies
    qint64 sungY = 0, unsungY = 0, greyY = 0;
};

struct Frame {
    Count current, next;
    int titleBand = 0; // bright pixels around the middle of the picture
};

class Renderer {
public:
    Renderer()
    {
        lib = ass_library_init();
        // Only libass's errors and warnings, not its notes on every font.
        ass_set_message_cb(
            lib,
            [](int level, const char *format, va_list args, void *) {
                if (level <= 2)
                    qWarning().noquote() << QString::vasprintf(format, args);
            },
            nullptr);
        renderer = ass_renderer_init(lib);
        ass_set_frame_size(renderer, kPlayResX, kPlayResY);
        ass_set_fonts(renderer, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    }
    ~Renderer()
    {
        if (track)
            ass_free_track(track);
        ass_renderer_done(renderer);
        ass_library_done(lib);
    }
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    bool load(QByteArray script)
    {
        track = ass_read_memory(lib, script.data(), static_cast<size_t>(script.size()), nullptr);
        return track != nullptr;
    }

    Frame frame(qint64 ms)
    {
        std::vector<float> rgb(size_t(kPlayResX) * kPlayResY * 3, 0.f);
        int changed = 0;
        for (ASS_Image *img = ass_render_frame(renderer, track, ms, &changed); img;
             img = img->next) {
            const float c[3] = {float(img->color >> 24), float(img->color >> 16 & 0xFF),
                                float(img->color >> 8 & 0xFF)};
            const float opacity = float(255 - (img->color & 0xFF)) / 255.f;
            for (int y = 0; y < img->h; ++y) {
                for (int x = 0; x < img->w; ++x) {
                    const float a = img->bitmap[y * img->stride + x] / 255.f * opacity;
                    float *px = &rgb[(size_t(img->dst_y + y) * kPlayResX + img->dst_x + x) * 3];
                    for (int k = 0; k < 3; ++k)
                        px[k] = px[k] * (1 - a) + c[k] * a;
                }
            }
        }
        Frame f;
        for (int y = 0; y < kPlayResY; ++y) {
            for (int x = 0; x < kPlayResX; ++x) {
                const float *px = &rgb[(size_t(y) * kPlayResX + x) * 3];
                const float r = px[0], g = px[1], b = px[2];
                if (y < kLinesTop) {
                    f.titleBand += y >= kTitleTop && r > 230 && g > 230 && b > 230;
                    continue;
                }
                Count &band = y < kNextTop ? f.current : f.next;
                if (r > 230 && g > 230 && b > 230) {
                    ++band.unsung;
                    band.unsungX += x;
                    band.unsungY += y;
                } else if (r > 200 && b < 100 && g > 60 && g < 180) {
                    ++band.sung;
                    band.sungX += x;
                    band.sungY += y;
                } else if (r > 150 && r < 225 && std::abs(r - g) < 8 && std::abs(g - b) < 8) {
                    ++band.grey;
                    band.greyY += y;
                }
            }
        }
        return f;
    }

private:
    ASS_Library *lib = nullptr;
    ASS_Renderer *renderer = nullptr;
    ASS_Track *track = nullptr;
};

} // namespace

class TestLyricsRender : public QObject {
    Q_OBJECT
private slots:
    void fill_data();
    void fill();
    void translationUnder();
    void longLineFillsRowByRow();
};

void TestLyricsRender::fill_data()
{
    QTest::addColumn<QByteArray>("lrc");
    // Three moments of the first line, in order.
    QTest::addColumn<qint64>("early");
    QTest::addColumn<qint64>("middle");
    QTest::addColumn<qint64>("late");

    QTest::newRow("evenly") << QStringLiteral("[ti:月亮代表我的心]\n[ar:邓丽君]\n"
                                              "[00:02.00]你问我爱你有多深\n[00:06.00]我爱你有几分\n")
                                   .toUtf8()
                            << qint64(2400) << qint64(4000) << qint64(5600);
    QTest::newRow("word by word")
        << QStringLiteral("[ti:Moon]\n[00:02.00]<00:02.00>你<00:02.50>问<00:03.00>我"
                          "<00:03.50>爱<00:05.00>你<00:05.20>有<00:05.40>多<00:05.60>深"
                          "<00:05.80>\n[00:06.00]我爱你有几分\n")
               .toUtf8()
        << qint64(2700) << qint64(4200) << qint64(5700);
}

void TestLyricsRender::fill()
{
    QFETCH(QByteArray, lrc);
    QFETCH(qint64, early);
    QFETCH(qint64, middle);
    QFETCH(qint64, late);
    Renderer r;
    QVERIFY(r.load(toAss(parseLrc(lrc), 10000)));

    // Before the singing: the title, no sung line, the first line coming.
    const Frame before = r.frame(1000);
    QVERIFY(before.titleBand > 500);
    QCOMPARE(before.current.sung + before.current.unsung, 0);
    QVERIFY(before.next.grey > 500);

    // The fill grows from the left and the coming line stays grey.
    int sung = 0;
    for (qint64 ms : {early, middle, late}) {
        const Frame f = r.frame(ms);
        QVERIFY2(f.titleBand == 0, qPrintable(QString::number(ms)));
        QVERIFY(f.current.sung > sung);
        sung = f.current.sung;
        QVERIFY(f.current.unsung > 0);
        QVERIFY(f.current.sungX / f.current.sung < f.current.unsungX / f.current.unsung);
        QVERIFY(f.next.grey > 500);
        QCOMPARE(f.next.sung, 0);
        QCOMPARE(f.next.unsung, 0);
    }
    // Sung through by the end.
    const Frame done = r.frame(5990);
    QVERIFY(done.current.sung > 10 * std::max(done.current.unsung, 1));
}

// A line and its translation at one time: the line fills, the translation
// stands under it in grey and never fills, and the coming line stays grey.
void TestLyricsRender::translationUnder()
{
    Renderer r;
    QVERIFY(r.load(toAss(parseLrc(QStringLiteral("[00:02]Hello world\n[00:02]你好世界\n"
                                                 "[00:06]Next line\n[00:06]下一行\n")
                                      .toUtf8()),
                         10000)));
    QCOMPARE(r.frame(1000).current.grey, 0);
    for (qint64 ms : {3000, 5900}) {
        const Frame f = r.frame(ms);
        QVERIFY2(f.current.sung > 100 && f.current.grey > 300, qPrintable(QString::number(ms)));
        QVERIFY(f.current.greyY / f.current.grey > f.current.sungY / f.current.sung + 20);
        QVERIFY(f.next.grey > 300);
        QCOMPARE(f.next.sung, 0);
    }
    const Frame done = r.frame(5900);
    QVERIFY(done.current.sung > 10 * std::max(done.current.unsung, 1));
}

// A line too long for one row wraps; filled evenly, its first row is sung
// before its second, as it is read.
void TestLyricsRender::longLineFillsRowByRow()
{
    Renderer r;
    QVERIFY(r.load(toAss(parseLrc("[00:02]We will sing this song together through the night "
                                  "until the morning light comes\n[00:10]next\n"),
                         12000)));
    const Frame quarter = r.frame(4000);
    const Count &c = quarter.current;
    QVERIFY(c.sung > 100 && c.unsung > 100);
    const qint64 sungY = c.sungY / c.sung, unsungY = c.unsungY / c.unsung;
    qInfo("a quarter in: sung at y %lld, unsung at y %lld", sungY, unsungY);
    QVERIFY2(sungY + 20 < unsungY, qPrintable(QStringLiteral("%1 %2").arg(sungY).arg(unsungY)));
}

QTEST_GUILESS_MAIN(TestLyricsRender)
#include "tst_lyricsrender.moc"
