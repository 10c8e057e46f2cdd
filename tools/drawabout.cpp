// The about window's pictures: the background tile and the maker's photo.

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

#include <cstdio>

namespace {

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

// An eighth note, or two beamed ones; base is the centre of the first head.
void drawNote(QPainter &p, QPointF base, double size, const QColor &colour, bool pair)
{
    p.save();
    p.translate(base);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double stem = size * 3.0;
    const double gap = size * 2.0;
    const int heads = pair ? 2 : 1;
    for (int i = 0; i < heads; ++i) {
        p.save();
        p.translate(i * gap, 0);
        p.rotate(-20);
        p.drawEllipse(QPointF(0, 0), size * 0.55, size * 0.4);
        p.restore();
        p.drawRect(QRectF(i * gap + size * 0.42, -stem, size * 0.14, stem));
    }
    if (pair) {
        p.drawRect(QRectF(size * 0.42, -stem, gap + size * 0.14, size * 0.36));
    } else {
        QPainterPath flag;
        const double x = size * 0.56;
        flag.moveTo(x, -stem);
        flag.cubicTo(x + size * 0.3, -stem + size * 0.8, x + size * 1.1, -stem + size * 1.0,
                     x + size * 0.6, -stem + size * 2.0);
        flag.cubicTo(x + size * 0.8, -stem + size * 1.3, x + size * 0.2, -stem + size * 1.2, x,
                     -stem + size * 0.8);
        flag.closeSubpath();
        p.drawPath(flag);
    }
    p.restore();
}

// Background tile: deep blue with a faint diamond lattice and small notes.
// Every motif repeats inside the tile, so copies side by side show no seam.
QImage drawTile(int scale)
{
    constexpr int size = 192;
    constexpr int cell = 48; // divides the tile, so the lattice wraps
    QImage image(size * scale, size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x12, 0x17, 0x33));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    // Lattice lines are drawn one cell past each edge so they run across it.
    p.setPen(QPen(QColor(0x1D, 0x25, 0x4C), 1.0));
    for (int k = -size; k <= 2 * size; k += cell) {
        p.drawLine(QPointF(k, 0), QPointF(k + size, size));
        p.drawLine(QPointF(k, size), QPointF(k + size, 0));
    }

    // A dot where the lines cross, a note in every other diamond.
    p.setPen(Qt::NoPen);
    for (int y = 0; y <= size; y += cell / 2) {
        for (int x = 0; x <= size; x += cell / 2) {
            const bool crossing = ((x + y) / (cell / 2)) % 2 == 0;
            if (crossing) {
                p.setBrush(QColor(0x2A, 0x35, 0x66));
                p.drawEllipse(QPointF(x, y), 1.3, 1.3);
            }
        }
    }
    // Diamond centres lie half a cell off the crossings; every other one gets
    // a note, in a pattern that repeats within the tile.
    const QColor notes[] = {QColor(0x24, 0x2E, 0x5C), QColor(0x2B, 0x25, 0x58)};
    for (int y = 0; y < size; y += cell) {
        for (int x = cell / 2; x < size; x += cell) {
            const int i = (x / cell + y / cell) % 2;
            // Notes on an edge are drawn again across it, as the next tile shows them.
            for (int dy : {-size, 0, size})
                drawNote(p, QPointF(x - 2, y + 7 + dy), 5, notes[i], i == 1);
        }
    }
    return image;
}

// The maker's photo: a cartoon singer, a dark figure with a rim of stage
// light, singing into a microphone under a spotlight.
QImage drawPhoto(int scale)
{
    constexpr int w = 169;
    constexpr int h = 265;
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    QLinearGradient back(0, 0, 0, h);
    back.setColorAt(0.0, QColor(0x10, 0x0C, 0x30));
    back.setColorAt(0.55, QColor(0x3A, 0x18, 0x5C));
    back.setColorAt(1.0, QColor(0x8A, 0x2C, 0x7C));
    p.fillRect(QRectF(0, 0, w, h), back);

    // Spotlight from above, and its glow behind the head.
    QPolygonF beam;
    beam << QPointF(70, 0) << QPointF(100, 0) << QPointF(168, 265) << QPointF(2, 265);
    QLinearGradient beamFade(0, 0, 0, h);
    beamFade.setColorAt(0, QColor(0xFF, 0xF0, 0xD0, 90));
    beamFade.setColorAt(1, QColor(0xFF, 0xC0, 0xE0, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(beamFade);
    p.drawPolygon(beam);
    QRadialGradient glow(QPointF(86, 96), 80);
    glow.setColorAt(0.0, QColor(0xFF, 0xB8, 0xE8, 170));
    glow.setColorAt(0.5, QColor(0xC0, 0x60, 0xD0, 60));
    glow.setColorAt(1.0, QColor(0x60, 0x30, 0xA0, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(86, 96), 80, 80);

    // Sparkles in the air.
    QRandomGenerator rng(7051u);
    for (int k = 0; k < 40; ++k) {
        const QPointF pt(rng.bounded(double(w)), rng.bounded(150.0));
        p.setBrush(QColor(0xFF, 0xF4, 0xFF, 60 + rng.bounded(120)));
        const double r = 0.4 + rng.bounded(0.8);
        p.drawEllipse(pt, r, r);
    }

    const QColor rim(0x9C, 0xE8, 0xFF, 210);
    const QColor warmRim(0xFF, 0xA8, 0xE0, 200);
    const QColor skin(0xF2, 0xC8, 0xA6);
    const QColor skinShade(0xD8, 0xA4, 0x86);
    const QColor hairColour(0x1A, 0x12, 0x2E);
    QLinearGradient jacket(0, 150, 0, h);
    jacket.setColorAt(0, QColor(0x2E, 0x44, 0x86));
    jacket.setColorAt(1, QColor(0x14, 0x1A, 0x40));

    // Hair behind the head: a bob down to the chin.
    QPainterPath hairBack;
    hairBack.moveTo(52, 136);
    hairBack.cubicTo(40, 100, 50, 56, 86, 56);
    hairBack.cubicTo(122, 56, 132, 100, 120, 136);
    hairBack.cubicTo(112, 141, 104, 137, 102, 130);
    hairBack.lineTo(70, 130);
    hairBack.cubicTo(68, 137, 60, 141, 52, 136);
    hairBack.closeSubpath();
    p.setPen(QPen(rim, 1.4));
    p.setBrush(hairColour);
    p.drawPath(hairBack);

    // Shoulders in a jacket, with a white shirt at the collar.
    QPainterPath shoulders;
    shoulders.moveTo(4, h + 2);
    shoulders.cubicTo(8, 200, 34, 170, 74, 156);
    shoulders.lineTo(98, 156);
    shoulders.cubicTo(138, 170, 162, 200, 166, h + 2);
    shoulders.closeSubpath();
    p.setBrush(jacket);
    p.drawPath(shoulders);
    p.setPen(Qt::NoPen);
    p.setBrush(skinShade);
    p.drawRect(QRectF(76, 120, 20, 38));
    QPolygonF shirt;
    shirt << QPointF(70, 157) << QPointF(102, 157) << QPointF(86, 196);
    p.setBrush(QColor(0xEC, 0xF0, 0xF8));
    p.drawPolygon(shirt);
    p.setBrush(skinShade);
    QPolygonF throat;
    throat << QPointF(76, 157) << QPointF(96, 157) << QPointF(86, 174);
    p.drawPolygon(throat);
    p.setPen(QPen(QColor(0x0C, 0x10, 0x2A), 1.4));
    p.drawLine(QPointF(70, 157), QPointF(84, 204));
    p.drawLine(QPointF(102, 157), QPointF(88, 204));

    // Face, eyes closed and mouth open in song.
    QRadialGradient face(QPointF(80, 96), 30);
    face.setColorAt(0, QColor(0xFF, 0xDC, 0xC0));
    face.setColorAt(1, skin);
    p.setPen(QPen(skinShade, 0.8));
    p.setBrush(face);
    p.drawEllipse(QPointF(86, 102), 22, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x80, 0x90, 70));
    p.drawEllipse(QPointF(72, 112), 5, 3);
    p.drawEllipse(QPointF(100, 112), 5, 3);
    p.setPen(QPen(QColor(0x3A, 0x22, 0x30), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (double x : {76.0, 96.0}) {
        QPainterPath eye;
        eye.moveTo(x - 5, 105);
        eye.quadTo(x, 100, x + 5, 105);
        p.drawPath(eye);
    }
    p.setPen(QPen(QColor(0x5A, 0x1A, 0x28), 0.8));
    p.setBrush(QColor(0x8A, 0x22, 0x34));
    p.drawEllipse(QPointF(86, 118), 4.5, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0x70, 0x80));
    p.drawEllipse(QPointF(86, 120), 2.8, 1.6);

    // Fringe swept across the forehead.
    QPainterPath fringe;
    fringe.moveTo(62, 106);
    fringe.cubicTo(58, 70, 80, 60, 96, 64);
    fringe.cubicTo(112, 68, 116, 86, 110, 104);
    fringe.cubicTo(106, 90, 98, 82, 88, 86);
    fringe.cubicTo(78, 88, 68, 94, 62, 106);
    fringe.closeSubpath();
    p.setPen(QPen(rim, 1.0));
    p.setBrush(hairColour);
    p.drawPath(fringe);
    p.setPen(QPen(warmRim, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath hairLight;
    hairLight.moveTo(100, 60);
    hairLight.cubicTo(122, 66, 130, 98, 122, 132);
    p.drawPath(hairLight);

    // Arm bent up to the microphone: sleeve, then the fist.
    QPainterPath arm;
    arm.moveTo(134, 178);
    arm.quadTo(154, 200, 150, 226);
    arm.quadTo(134, 196, 114, 156);
    QPainterPathStroker stroker;
    stroker.setWidth(17);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(QPen(rim, 1.2));
    p.setBrush(jacket);
    p.drawPath(stroker.createStroke(arm).simplified());

    // Microphone just below the mouth, its handle running down to the fist.
    p.save();
    p.translate(QPointF(99, 131));
    p.rotate(-38);
    QPolygonF handle;
    handle << QPointF(-3.6, 5) << QPointF(3.6, 5) << QPointF(2.6, 34) << QPointF(-2.6, 34);
    QLinearGradient metal(-4, 0, 4, 0);
    metal.setColorAt(0, QColor(0x30, 0x34, 0x48));
    metal.setColorAt(0.4, QColor(0x70, 0x76, 0x90));
    metal.setColorAt(1, QColor(0x20, 0x22, 0x30));
    p.setPen(QPen(QColor(0x10, 0x10, 0x1C), 0.8));
    p.setBrush(metal);
    p.drawPolygon(handle);
    QRadialGradient ball(QPointF(-3, -4), 11);
    ball.setColorAt(0, QColor(0xF4, 0xF6, 0xFF));
    ball.setColorAt(0.6, QColor(0x9A, 0xA0, 0xB8));
    ball.setColorAt(1, QColor(0x4A, 0x4E, 0x66));
    p.setBrush(ball);
    p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
    p.setPen(QPen(QColor(0x30, 0x34, 0x48, 140), 0.5));
    for (double k = -6; k <= 6; k += 3) {
        p.drawLine(QPointF(k, -7), QPointF(k, 7));
        p.drawLine(QPointF(-7, k), QPointF(7, k));
    }
    p.restore();
    p.setPen(QPen(skinShade, 0.8));
    p.setBrush(skin);
    p.save();
    p.translate(QPointF(113, 154));
    p.rotate(-38);
    p.drawRoundedRect(QRectF(-8, -6, 16, 12), 5, 5);
    p.setPen(QPen(skinShade, 0.7));
    for (double k : {-3.0, 1.0})
        p.drawLine(QPointF(k, -5), QPointF(k, 1));
    p.restore();

    // Notes of the song in the air.
    drawNote(p, QPointF(30, 66), 8, QColor(0xFF, 0xB8, 0xF0, 220), true);
    drawNote(p, QPointF(22, 118), 6, QColor(0xA8, 0xF0, 0xFF, 200), false);
    drawNote(p, QPointF(140, 40), 6, QColor(0xD8, 0xC8, 0xFF, 170), false);
    return image;
}

} // namespace

bool drawAbout(const QString &dir)
{
    bool ok = true;
    ok &= save(drawTile(1), dir, "tile.png");
    ok &= save(drawTile(2), dir, "tile@2x.png");
    ok &= save(drawPhoto(1), dir, "photo.png");
    ok &= save(drawPhoto(2), dir, "photo@2x.png");
    return ok;
}
