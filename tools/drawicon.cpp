// Draws the program's icon for the desktop: PNGs at the usual sizes and an
// SVG made from the same shapes, laid out as a hicolor icon theme.
// Usage: drawicon <icons-dir>   (writes <icons-dir>/hicolor/...)

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <cstdio>
#include <vector>

namespace {

// A single list of coloured paths, laid out in a 256-unit square, feeds both a raster and a vector
// writer. For each PNG a painter is scaled down from that square, while the SVG keeps the units as
// they are and spells each path out as text. Both build the list afresh and paint it in order, so
// later shapes cover earlier ones and a change of order changes the picture. main writes the PNGs,
// then the SVG, and its exit code tells whether all were written.
constexpr double kDesign = 256; // the drawing's own square

const QColor kTop(0x5E, 0x6F, 0xA0);
// Also the colour of the microphone's collar and grille band, so changing it alters more than the
// gradient.
const QColor kBottom(0x2A, 0x33, 0x50);
const QColor kCyan(0x80, 0xFF, 0xFF);
const QColor kPale(0xE8, 0xEE, 0xF0);
const QColor kPink(0xFF, 0xB8, 0xF0);

struct Shape {
    QPainterPath path;
    QColor colour; // invalid: the background gradient
};

// A microphone leaning right and a pair of beamed notes on a rounded tile.
std::vector<Shape> shapes()
{
    std::vector<Shape> out;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(12, 12, 232, 232), 52, 52);
    out.push_back({tile, QColor()});

    // The microphone is drawn upright about its own centre, then leaned.
    QTransform lean;
    // The call made last acts first on a point: shapes turn about their own origin, then move. The
    // head's centre (0, -40) turns to about (-19, -35) and lands near (85, 97).
    lean.translate(104, 132);
    lean.rotate(-28);
    QPainterPath handle;
    handle.moveTo(-17, 8);
    handle.lineTo(17, 8);
    handle.lineTo(9, 104);
    handle.quadTo(0, 112, -9, 104);
    handle.closeSubpath();
    out.push_back({lean.map(handle), kPale});
    QPainterPath collar;
    collar.addRoundedRect(QRectF(-22, -2, 44, 18), 6, 6);
    out.push_back({lean.map(collar), kBottom});
    QPainterPath head;
    head.addEllipse(QPointF(0, -40), 46, 46);
    out.push_back({lean.map(head), kCyan});
    // The grille's band, cut out so the tile shows through.
    QPainterPath band;
    band.addRect(QRectF(-46, -46, 92, 10));
    // Intersecting trims the band's corners to the ball's outline, and must happen before the
    // lean, while both are still upright.
    out.push_back({lean.map(band.intersected(head)), kBottom});

    // Two eighth notes joined by a beam, top right.
    QPainterPath notes;
    notes.setFillRule(Qt::WindingFill); // overlapping parts stay filled
    for (const QPointF &c : {QPointF(168, 178), QPointF(212, 166)}) {
        QPainterPath note;
        note.addEllipse(QPointF(0, 0), 15, 10.5);
        notes.addPath(QTransform().translate(c.x(), c.y()).rotate(-22).map(note));
        notes.addRect(QRectF(c.x() + 8.5, c.y() - 82, 7, 82));
    }
    QPainterPath beam;
    // The beam's corners follow from the heads above: left edge 168 + 8.5 = 176.5, stem tops 178 -
    // 82 = 96 and 166 - 82 = 84. Move a head and these must move too.
    beam.moveTo(176.5, 96);
    beam.lineTo(227, 84);
    beam.lineTo(227, 102);
    beam.lineTo(176.5, 114);
    beam.closeSubpath();
    notes.addPath(beam);
    out.push_back({notes.simplified(), kPink});
    return out;
}

QLinearGradient tileGradient(double size)
{
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, kTop);
    g.setColorAt(1, kBottom);
    return g;
}

QImage drawPng(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the tile's rounded corners leave some of them
    // unpainted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // kDesign is a double, so size 16 gives 0.0625; integer division would give 0. The gradient is
    // scaled along with the paths, hence its fixed length of kDesign.
    p.scale(size / kDesign, size / kDesign);
    p.setPen(Qt::NoPen);
    for (const Shape &s : shapes()) {
        if (s.colour.isValid())
            p.setBrush(s.colour);
        else
            p.setBrush(tileGradient(kDesign));
        p.drawPath(s.path);
    }
    return image;
}

QString svgPath(const QPainterPath &path)
{
    QString d;
    auto num = [](double v) { return QString::number(v, 'f', 2); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
        } else if (e.isLineTo()) {
            // A cubic curve takes three elements in a QPainterPath: first control point, second
            // control point, end point. Quadratic curves are stored as cubics too.
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(end.x), num(end.y));
            // Skips the two points just used; the loop's own step passes the first.
            i += 2;
        }
    }
    // One Z closes just the last subpath, which is enough because SVG fills treat open subpaths as
    // closed.
    return d + QLatin1Char('Z');
}

QByteArray drawSvg()
{
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n"
        "<defs><linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"256\" "
        "gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\"%1\"/>"
        "<stop offset=\"1\" stop-color=\"%2\"/></linearGradient></defs>\n")
                      .arg(kTop.name(), kBottom.name());
    for (const Shape &s : shapes()) {
        const QString fill = s.colour.isValid() ? s.colour.name() : QStringLiteral("url(#tile)");
        // SVG defaults to nonzero while QPainterPath defaults to odd-even, so the rule is written
        // out for each path.
        const QString rule = s.path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd")
                                                                  : QStringLiteral("nonzero");
        svg += QStringLiteral("<path fill=\"%1\" fill-rule=\"%2\" d=\"%3\"/>\n")
                   .arg(fill, rule, svgPath(s.path));
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

bool write(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing directories. A failure here shows up when the open fails.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icons-dir>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor"));
    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path =
            root.filePath(QStringLiteral("%1x%1/apps/quillsong.png").arg(size));
        QDir().mkpath(QFileInfo(path).path());
        const bool saved = drawPng(size).save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
        // A failed size is remembered but does not stop the sizes after it.
        ok &= saved;
    }
    ok &= write(root.filePath(QStringLiteral("scalable/apps/quillsong.svg")), drawSvg());
    return ok ? 0 : 1;
}
