// Draws every picture the program shows, so none has to come from elsewhere.
// Usage: drawpictures <player-images-dir> <startup-images-dir> <about-images-dir>

#include "drawabout.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QString>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

const QColor kMain(0x4D, 0x5B, 0x84);
const QColor kMainDark(0x2A, 0x33, 0x50);
const QColor kActive(0x80, 0xFF, 0xFF);

bool save(const QImage &image, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// ---- transport buttons -------------------------------------------------

enum class Symbol { Play, Pause, Stop };

// Coordinates are device pixels of the 32x32 image (2 per logical pixel);
// edges sit on even values so they stay sharp when shown at 1x too.
QPainterPath symbolPath(Symbol symbol)
{
    QPainterPath path;
    switch (symbol) {
    case Symbol::Play: {
        QPolygonF tri;
        tri << QPointF(10, 8) << QPointF(24, 16) << QPointF(10, 24);
        path.addPolygon(tri);
        path.closeSubpath();
        break;
    }
    case Symbol::Pause:
        path.addRect(QRectF(10, 8, 4, 16));
        path.addRect(QRectF(18, 8, 4, 16));
        break;
    case Symbol::Stop:
        path.addRect(QRectF(10, 10, 12, 12));
        break;
    }
    return path;
}

void fillRect(QPainter &p, int x, int y, int w, int h, const QColor &c)
{
    p.fillRect(QRect(x, y, w, h), c);
}

// Two-step bevel: an outer edge one logical pixel wide, and a thinner inner
// edge that softens the step when the image is shown at 1x.
void drawBevel(QPainter &p, bool down)
{
    const QColor outerLight(0xFF, 0xFF, 0xFF);
    const QColor innerLight(0xE6, 0xEE, 0xF0);
    const QColor outerDark = kMainDark;
    const QColor innerDark(0x7D, 0x89, 0xA6);

    const QColor tlOuter = down ? outerDark : outerLight;
    const QColor tlInner = down ? innerDark : innerLight;
    const QColor brOuter = down ? QColor(0xEE, 0xF3, 0xF4) : outerDark;
    const QColor brInner = down ? QColor(0xC4, 0xD0, 0xD3) : innerDark;

    // Bottom-right first so the top-left corners win where they meet.
    fillRect(p, 0, 30, 32, 2, brOuter);
    fillRect(p, 30, 0, 2, 32, brOuter);
    fillRect(p, 2, 29, 28, 1, brInner);
    fillRect(p, 29, 2, 1, 28, brInner);

    fillRect(p, 0, 0, 30, 2, tlOuter);
    fillRect(p, 0, 0, 2, 30, tlOuter);
    fillRect(p, 2, 2, 27, 1, tlInner);
    fillRect(p, 2, 2, 1, 27, tlInner);
}

QImage drawButton(Symbol symbol, bool down)
{
    QImage image = blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient face(0, 2, 0, 30);
    if (down) {
        face.setColorAt(0, QColor(0xA4, 0xB3, 0xB8));
        face.setColorAt(1, QColor(0xB4, 0xC2, 0xC6));
    } else {
        face.setColorAt(0, QColor(0xE0, 0xE9, 0xEB));
        face.setColorAt(1, QColor(0xC4, 0xD1, 0xD4));
    }
    p.fillRect(QRect(0, 0, 32, 32), face);
    drawBevel(p, down);

    QPainterPath path = symbolPath(symbol);
    if (down) {
        // Pressed: the symbol sinks one logical pixel and lights up.
        // A thin dark rim keeps the light colour readable on the grey face.
        path.translate(2, 2);
        QPainterPathStroker stroker;
        stroker.setWidth(2);
        stroker.setJoinStyle(Qt::MiterJoin);
        p.setPen(Qt::NoPen);
        p.setBrush(kMainDark);
        p.drawPath(stroker.createStroke(path).united(path));
        p.setBrush(kActive);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kMain);
    }
    p.drawPath(path);
    return image;
}

bool drawButtons(const QString &dir)
{
    struct Item {
        Symbol symbol;
        const char *name;
    };
    const Item items[] = {{Symbol::Play, "play"}, {Symbol::Pause, "pause"}, {Symbol::Stop, "stop"}};
    bool ok = true;
    for (const Item &item : items) {
        const QString base = QString::fromLatin1(item.name);
        ok &= save(drawButton(item.symbol, false), dir, base + "_up.png");
        ok &= save(drawButton(item.symbol, true), dir, base + "_down.png");
    }
    return ok;
}

// ---- start-up screen ---------------------------------------------------

// Places where the program writes text; kept free of busy detail.
const QRectF kTextAreas[] = {
    QRectF(166, 14, 264, 66),  // title
    QRectF(238, 102, 220, 34), // name line
    QRectF(270, 214, 90, 38),  // "出品"
    QRectF(486, 342, 118, 24), // copyright
};

bool inTextArea(const QPointF &pt)
{
    for (const QRectF &r : kTextAreas) {
        if (r.contains(pt))
            return true;
    }
    return false;
}

void drawSky(QPainter &p)
{
    QLinearGradient sky(0, 0, 0, 366);
    sky.setColorAt(0.00, QColor(0x06, 0x09, 0x22));
    sky.setColorAt(0.40, QColor(0x14, 0x16, 0x4A));
    sky.setColorAt(0.72, QColor(0x33, 0x19, 0x5E));
    sky.setColorAt(1.00, QColor(0x52, 0x1E, 0x66));
    p.fillRect(QRectF(0, 0, 604, 366), sky);

    // Warm haze rising from the stage.
    QRadialGradient haze(QPointF(302, 330), 300);
    haze.setColorAt(0.0, QColor(0xE0, 0x4A, 0xA0, 90));
    haze.setColorAt(0.5, QColor(0x90, 0x30, 0xA0, 40));
    haze.setColorAt(1.0, QColor(0x40, 0x20, 0x80, 0));
    p.fillRect(QRectF(0, 0, 604, 366), haze);
}

void drawStars(QPainter &p)
{
    // Fixed seed: the 1x and 2x pictures must show the same sky.
    QRandomGenerator rng(20240611u);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 140; ++i) {
        const QPointF pt(rng.bounded(604.0), rng.bounded(210.0));
        const double r = 0.35 + rng.bounded(0.75);
        const int alpha = 70 + rng.bounded(150) - int(pt.y() * 0.4);
        if (inTextArea(pt) || alpha <= 20)
            continue;
        p.setBrush(QColor(0xE8, 0xEC, 0xFF, alpha));
        p.drawEllipse(pt, r, r);
        if (r > 0.95) {
            // A few bright stars get a small cross of light.
            p.setPen(QPen(QColor(0xE8, 0xEC, 0xFF, alpha / 3), 0.5));
            p.drawLine(pt - QPointF(3, 0), pt + QPointF(3, 0));
            p.drawLine(pt - QPointF(0, 3), pt + QPointF(0, 3));
            p.setPen(Qt::NoPen);
        }
    }
}

void drawBeam(QPainter &p, QPointF source, QPointF target, double halfWidth, const QColor &colour)
{
    const QPointF dir = target - source;
    const double len = std::hypot(dir.x(), dir.y());
    const QPointF normal(-dir.y() / len, dir.x() / len);
    QPolygonF cone;
    cone << source + normal * 3 << target + normal * halfWidth << target - normal * halfWidth
         << source - normal * 3;

    QLinearGradient fade(source, target);
    QColor start = colour;
    start.setAlpha(80);
    QColor end = colour;
    end.setAlpha(18);
    fade.setColorAt(0, start);
    fade.setColorAt(1, end);
    p.setPen(Qt::NoPen);
    p.setBrush(fade);
    p.drawPolygon(cone);
}

void drawStage(QPainter &p)
{
    // Beams from lamps off the top corners, aimed past the text.
    drawBeam(p, QPointF(18, -6), QPointF(236, 318), 46, QColor(0x70, 0xD8, 0xFF));
    drawBeam(p, QPointF(590, -6), QPointF(380, 318), 46, QColor(0xFF, 0x8A, 0xD8));

    // Floor: an ellipse cut by the picture's lower edge reads as a round stage.
    QRectF floor(-40, 296, 684, 150);
    QLinearGradient wood(0, 296, 0, 366);
    wood.setColorAt(0, QColor(0x3A, 0x16, 0x52));
    wood.setColorAt(1, QColor(0x10, 0x06, 0x1E));
    p.setPen(Qt::NoPen);
    p.setBrush(wood);
    p.drawEllipse(floor);

    // Bright rim along the front edge of the stage.
    QLinearGradient rim(0, 0, 604, 0);
    rim.setColorAt(0.0, QColor(0x60, 0xC8, 0xFF, 40));
    rim.setColorAt(0.5, QColor(0xFF, 0xB0, 0xF0, 220));
    rim.setColorAt(1.0, QColor(0xFF, 0x70, 0xC0, 40));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 1.4));
    p.drawArc(floor, 0, 180 * 16);

    // Pools of light where the beams meet the floor.
    for (const auto &spot : {std::pair{QPointF(236, 318), QColor(0x70, 0xD8, 0xFF)},
                             std::pair{QPointF(380, 318), QColor(0xFF, 0x8A, 0xD8)},
                             std::pair{QPointF(76, 326), QColor(0xB0, 0x9A, 0xFF)}}) {
        QRadialGradient pool(spot.first, 60);
        QColor c = spot.second;
        c.setAlpha(70);
        pool.setColorAt(0, c);
        c.setAlpha(0);
        pool.setColorAt(1, c);
        p.save();
        p.translate(spot.first);
        p.scale(1.0, 0.22);
        p.translate(-spot.first);
        p.setPen(Qt::NoPen);
        p.setBrush(pool);
        p.drawEllipse(spot.first, 60, 60);
        p.restore();
    }
}

// Flowing ribbons, like a voice drawn as a wave, between the text and the stage.
void drawWaves(QPainter &p)
{
    struct Ribbon {
        double amp, freq, phase, y;
        QColor colour;
        double width;
    };
    const Ribbon ribbons[] = {
        {10, 0.021, 0.0, 272, QColor(0x7A, 0xE0, 0xFF, 120), 1.4},
        {7, 0.028, 1.7, 278, QColor(0xFF, 0x90, 0xE0, 110), 1.2},
        {13, 0.016, 3.1, 268, QColor(0xC0, 0xB0, 0xFF, 80), 1.0},
        {5, 0.035, 0.9, 283, QColor(0xFF, 0xFF, 0xFF, 60), 0.8},
    };
    for (const Ribbon &r : ribbons) {
        QPainterPath path;
        for (int x = 150; x <= 604; x += 2) {
            // Swell towards the middle, quiet at the ends.
            const double env = std::sin(std::numbers::pi * (x - 150) / 454.0);
            const QPointF pt(x, r.y + r.amp * env * std::sin(x * r.freq + r.phase));
            if (x == 150)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.setPen(QPen(r.colour, r.width, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// A stage microphone on a stand, dark against a glow, with a rim of light.
void drawMicrophone(QPainter &p)
{
    const QPointF head(92, 150);

    QRadialGradient glow(head, 95);
    glow.setColorAt(0.0, QColor(0xFF, 0x7C, 0xD0, 120));
    glow.setColorAt(0.45, QColor(0xA0, 0x50, 0xD0, 50));
    glow.setColorAt(1.0, QColor(0x50, 0x30, 0xA0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(head, 95, 95);

    // Sound rings spreading from the microphone head.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 34 + i * 14;
        p.setPen(QPen(QColor(0xA8, 0xF0, 0xFF, 150 - i * 40), 1.6 - i * 0.3, Qt::SolidLine,
                      Qt::RoundCap));
        const QRectF box(head.x() - r, head.y() - r, 2 * r, 2 * r);
        p.drawArc(box, -35 * 16, 70 * 16);
        p.drawArc(box, 145 * 16, 70 * 16);
    }

    const QColor body(0x0C, 0x09, 0x1C);
    const QColor edge(0x9C, 0xE8, 0xFF, 200);

    // Stand: pole, tilted boom, and a tripod foot on the stage.
    p.setPen(QPen(body, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(72, 318), QPointF(72, 214));
    p.drawLine(QPointF(72, 214), QPointF(86, 190));
    p.setPen(QPen(body, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(72, 312), QPointF(46, 332));
    p.drawLine(QPointF(72, 312), QPointF(98, 332));
    p.drawLine(QPointF(72, 312), QPointF(74, 336));
    p.setPen(QPen(edge, 0.9));
    p.drawLine(QPointF(74.2, 316), QPointF(74.2, 216));

    // Microphone, tilted toward the singer's side of the picture.
    p.save();
    p.translate(head);
    p.rotate(24);
    QPainterPath handle;
    handle.moveTo(-7, 14);
    handle.lineTo(7, 14);
    handle.lineTo(3.6, 52);
    handle.lineTo(-3.6, 52);
    handle.closeSubpath();
    p.setPen(QPen(edge, 1.0));
    p.setBrush(body);
    p.drawPath(handle);
    p.setPen(QPen(body, 3.2));
    p.drawLine(QPointF(-7.6, 14), QPointF(7.6, 14));

    // Grille: a ball with a fine mesh catching the light.
    QRadialGradient grille(QPointF(-5, -6), 22);
    grille.setColorAt(0, QColor(0x5A, 0x50, 0x80));
    grille.setColorAt(1, body);
    p.setBrush(grille);
    p.setPen(QPen(edge, 1.2));
    p.drawEllipse(QPointF(0, 0), 15, 15);
    p.setClipPath([] {
        QPainterPath c;
        c.addEllipse(QPointF(0, 0), 14, 14);
        return c;
    }());
    p.setPen(QPen(QColor(0xC8, 0xF4, 0xFF, 60), 0.6));
    for (int i = -14; i <= 14; i += 4) {
        p.drawLine(QPointF(i, -15), QPointF(i + 8, 15));
        p.drawLine(QPointF(i, -15), QPointF(i - 8, 15));
    }
    p.restore();
}

void drawNote(QPainter &p, QPointF base, double size, const QColor &colour, bool pair)
{
    // base is the centre of the (first) note head; size is its width.
    p.save();
    p.translate(base);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double stem = size * 3.2;
    const double rx = size * 0.55;
    const double ry = size * 0.38;
    const double gap = pair ? size * 2.2 : 0;

    for (int i = 0; i < (pair ? 2 : 1); ++i) {
        const double dx = i * gap;
        const double dy = -i * size * 0.35;
        p.save();
        p.translate(dx, dy);
        p.rotate(-22);
        p.drawEllipse(QPointF(0, 0), rx, ry);
        p.restore();
        p.fillRect(QRectF(dx + rx * 0.82, dy - stem, size * 0.14, stem), colour);
    }

    if (pair) {
        // Slanted beam joining two stems.
        const double x0 = rx * 0.82;
        const double x1 = gap + rx * 0.82 + size * 0.14;
        const double t = size * 0.4;
        QPolygonF beam;
        beam << QPointF(x0, -stem) << QPointF(x1, -stem - size * 0.35)
             << QPointF(x1, -stem - size * 0.35 + t) << QPointF(x0, -stem + t);
        p.drawPolygon(beam);
    } else {
        // Curling flag of an eighth note.
        QPainterPath flag;
        const double x = rx * 0.82 + size * 0.14;
        flag.moveTo(x - 0.1, -stem);
        flag.cubicTo(x + size * 0.2, -stem + size * 0.9, x + size * 1.3, -stem + size * 1.0,
                     x + size * 0.7, -stem + size * 2.2);
        flag.cubicTo(x + size * 0.95, -stem + size * 1.4, x + size * 0.2, -stem + size * 1.3,
                     x - 0.1, -stem + size * 0.9);
        flag.closeSubpath();
        p.drawPath(flag);
    }
    p.restore();
}

void drawNotes(QPainter &p)
{
    // Notes drift up on the right, clear of the name line and copyright.
    drawNote(p, QPointF(498, 236), 11, QColor(0xFF, 0xB8, 0xF0, 200), true);
    drawNote(p, QPointF(556, 176), 9, QColor(0xA8, 0xF0, 0xFF, 180), false);
    drawNote(p, QPointF(486, 162), 7, QColor(0xD8, 0xC8, 0xFF, 150), false);
    drawNote(p, QPointF(540, 96), 6, QColor(0xFF, 0xD0, 0xF4, 120), true);
    drawNote(p, QPointF(584, 56), 5, QColor(0xA8, 0xF0, 0xFF, 90), false);
    drawNote(p, QPointF(432, 188), 5, QColor(0xD8, 0xC8, 0xFF, 110), false);
}

QImage drawSplash(int scale)
{
    QImage image = blank(604 * scale, 366 * scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    drawSky(p);
    drawStars(p);
    drawStage(p);
    drawWaves(p);
    drawMicrophone(p);
    drawNotes(p);
    return image;
}

// ---- logo --------------------------------------------------------------

// A round badge with a quill crossed over a microphone.
QImage drawLogo(int scale)
{
    QImage image = blank(33 * scale, 31 * scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    const QPointF c(16.5, 15.5);
    QRadialGradient fill(QPointF(12, 10), 18);
    fill.setColorAt(0, QColor(0x74, 0x84, 0xB8));
    fill.setColorAt(1, kMainDark);
    p.setPen(QPen(QColor(0xE8, 0xB8, 0x48), 1.6));
    p.setBrush(fill);
    p.drawEllipse(c, 14.4, 14.4);
    p.setPen(QPen(QColor(0xFF, 0xE8, 0xA0, 150), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 12.9, 12.9);

    // Microphone leaning right: ball head top-right, handle to bottom-left.
    p.save();
    p.translate(c);
    p.rotate(40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xF6, 0xFF));
    QPolygonF handle;
    handle << QPointF(-2.2, -2) << QPointF(2.2, -2) << QPointF(1.2, 11) << QPointF(-1.2, 11);
    p.drawPolygon(handle);
    p.drawEllipse(QPointF(0, -6.2), 4.6, 4.6);
    p.setPen(QPen(kMainDark, 0.7));
    p.drawLine(QPointF(-4.6, -6.2), QPointF(4.6, -6.2));
    p.drawLine(QPointF(-2.6, -1.6), QPointF(2.6, -1.6));
    p.restore();

    // Quill leaning left over it: a golden vane and a dark nib.
    p.save();
    p.translate(c);
    p.rotate(-38);
    QPainterPath vane;
    vane.moveTo(0, -12.5);
    vane.cubicTo(5.2, -8, 4.4, 1, 0.8, 5);
    vane.lineTo(-0.8, 5);
    vane.cubicTo(-3.6, 1, -3.4, -8, 0, -12.5);
    p.setPen(QPen(kMainDark, 0.8));
    p.setBrush(QColor(0xF2, 0xC2, 0x4E));
    p.drawPath(vane);
    p.setPen(QPen(QColor(0x8A, 0x5A, 0x10), 0.7));
    p.drawLine(QPointF(0, -11), QPointF(0, 7));
    // Barbs: small notches make it read as a feather, not a leaf.
    p.setPen(QPen(kMainDark, 0.6));
    p.drawLine(QPointF(3.6, -8), QPointF(1.8, -6.4));
    p.drawLine(QPointF(3.4, -3.6), QPointF(1.6, -2.2));
    p.drawLine(QPointF(-2.7, -6.5), QPointF(-1.2, -5.2));
    p.drawLine(QPointF(-2.4, -2), QPointF(-1.0, -0.9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1A, 0x1E, 0x30));
    QPolygonF nib;
    nib << QPointF(-1.1, 5) << QPointF(1.1, 5) << QPointF(0, 11.5);
    p.drawPolygon(nib);
    p.restore();
    return image;
}

bool drawStartup(const QString &dir)
{
    bool ok = true;
    ok &= save(drawSplash(1), dir, "splash.png");
    ok &= save(drawSplash(2), dir, "splash@2x.png");
    ok &= save(drawLogo(1), dir, "logo.png");
    ok &= save(drawLogo(2), dir, "logo@2x.png");
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s <player-images-dir> <startup-images-dir> <about-images-dir>\n",
                     argv[0]);
        return 2;
    }
    const QString playerDir = QString::fromLocal8Bit(argv[1]);
    const QString startupDir = QString::fromLocal8Bit(argv[2]);
    const QString aboutDir = QString::fromLocal8Bit(argv[3]);
    for (const QString &dir : {playerDir, startupDir, aboutDir}) {
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }
    }
    const bool ok = drawButtons(playerDir) && drawStartup(startupDir) && drawAbout(aboutDir);
    return ok ? 0 : 1;
}
