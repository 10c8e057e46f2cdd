// The tests' own CD+G writer makes files that FFmpeg's decoder, which mpv
// plays them with, draws as meant: the colours, where and when.
#include "cdgwriter.h"
#include "testmedia.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every channel in these colours is a doubled hex digit, such as 0x88 = 8 * 17, because a four-bit
// channel can give back no other values.
const QColor kDarkBlue(0x00, 0x00, 0x88);
const QColor kRed(0xff, 0x00, 0x00);
// Green split across both bytes of a colour table entry.
const QColor kSea(0x22, 0xbb, 0x66);
// Not entry 0, which a screen never cleared shows too; red in the upper half
// of the table.
constexpr int kBlueIndex = 3;
constexpr int kRedIndex = 9;

// Seconds from the start, in rising order. The steps lie at least 0.25 apart, so a check 0.1 after
// one step still comes before the next.
constexpr double kChange = 2.0;
constexpr double kMaskTile = 4.0;
constexpr double kXorTile = 4.25;
constexpr double kReload = 4.5;
constexpr double kEnd = 5.0;
// This tile lies below the red half, so it starts out as plain background.
constexpr int kMaskRow = 12, kMaskColumn = 10;

// Unused entries stay black, so a pixel drawn with a wrong index shows a colour that no check
// expects. Only the background entry differs between the two tables the test loads.
QList<QColor> palette(const QColor &background)
{
    QList<QColor> colours(16, QColor(Qt::black));
    colours[kBlueIndex] = background;
    colours[kRedIndex] = kRed;
    return colours;
}

// Runs a program to its end, for at most 60 seconds. Its standard output is handed over only on
// success; on failure the result is what it wrote to standard error.
QString run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    if (out)
        *out = p.readAllStandardOutput();
    return {};
}

} // namespace

class TestCdgWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readAsCdg();
    void colourAt_data();
    void colourAt();

private:
    // The picture FFmpeg shows at a time. Frames come only with drawing
    // packets, so the last one is held on to the end.
    QImage frameAt(double seconds, QString *error) const;

    QTemporaryDir m_dir;
    QString m_path;
    double m_fillEnd = 0;
};

// Writes the one file that all the tests read. The writer works along a time line: at() moves on
// to a given second and drawing takes time of its own, so the calls must stand in the order of
// their times.
void TestCdgWriter::initTestCase()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty());

    CdgWriter w;
    w.setPalette(palette(kDarkBlue));
    w.clear(kBlueIndex);
    w.at(kChange);
    // The upper half of the picture.
    QRect area = CdgWriter::visibleArea();
    area.setHeight(area.height() / 2);
    w.fillRect(kRedIndex, area);
    // Measured instead of assumed: colourAt_data() uses it to look at the last tile only once it
    // is drawn.
    m_fillEnd = w.now();
    QVERIFY(m_fillEnd > kChange + 1.0); // drawn over a while, as on a disc
    QVERIFY(m_fillEnd < kMaskTile);

    w.at(kMaskTile);
    std::array<quint8, CdgWriter::kTileHeight> leftmost;
    // A tile row is six pixels wide, one bit each, with the leftmost highest: 0x20 is 100000. Set
    // bits take the second colour, red, and clear bits the first, blue.
    leftmost.fill(0x20);
    w.tile(kMaskRow, kMaskColumn, kBlueIndex, kRedIndex, leftmost);
    w.border(kRedIndex);

    // Swaps blue and red across the whole tile.
    w.at(kXorTile);
    std::array<quint8, CdgWriter::kTileHeight> all;
    all.fill(0x3f);
    // 3 ^ 9 is 10, and XOR with 10 turns index 3 into 9 and 9 into 3. All six bits are set in
    // 0x3f, so every pixel flips and the first colour, 0, is not used.
    w.tile(kMaskRow, kMaskColumn, 0, kBlueIndex ^ kRedIndex, all, true);

    w.at(kReload);
    // Nothing is redrawn: pixels hold indexes, so the new table alone turns the blue areas to kSea
    // while red stays.
    w.setPalette(palette(kSea));
    w.at(kEnd);

    m_path = TestMedia::writeFile(m_dir, QStringLiteral("song.cdg"), w.bytes());
    QVERIFY(!m_path.isEmpty());
}

void TestCdgWriter::readAsCdg()
{
    QByteArray out;
    const QString error = run(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"),
                               QStringLiteral("-show_entries"),
                               QStringLiteral("format=format_name,duration:stream=codec_name,width,height"),
                               QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"),
                               m_path},
                              &out);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QMap<QString, QString> fields;
    for (const QByteArray &line : out.split('\n')) {
        const int eq = line.indexOf('=');
        // Skips lines without a key, such as the empty one after the last newline.
        if (eq > 0)
            fields.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    QCOMPARE(fields.value(QStringLiteral("format_name")), QStringLiteral("cdg"));
    QCOMPARE(fields.value(QStringLiteral("codec_name")), QStringLiteral("cdgraphics"));
    QCOMPARE(fields.value(QStringLiteral("width")).toInt(), CdgWriter::kWidth);
    QCOMPARE(fields.value(QStringLiteral("height")).toInt(), CdgWriter::kHeight);
    // The padding up to the end counts: the file lasts as long as written.
    QCOMPARE(qRound(fields.value(QStringLiteral("duration")).toDouble() * 1000), qRound(kEnd * 1000));
}

// The fps filter repeats the current picture every 10 ms, and tpad goes on repeating the last one
// for kEnd more seconds, so late times have a frame too. As -ss comes after the input, ffmpeg
// decodes from the start and drops frames up to that time; the picture therefore contains
// everything drawn before it.
QImage TestCdgWriter::frameAt(double seconds, QString *error) const
{
    QByteArray raw;
    *error = run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), m_path,
                  QStringLiteral("-vf"),
                  QStringLiteral("fps=100,tpad=stop_mode=clone:stop_duration=%1").arg(kEnd),
                  QStringLiteral("-ss"), QString::number(seconds, 'f', 3),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                  QStringLiteral("-")},
                 &raw);
    // Three bytes a pixel in rgb24. The check also catches a run that succeeds but yields no
    // frame.
    const int size = CdgWriter::kWidth * CdgWriter::kHeight * 3;
    if (error->isEmpty() && raw.size() != size)
        *error = QStringLiteral("%1 bytes of picture, not %2").arg(raw.size()).arg(size);
    if (!error->isEmpty())
        return {};
    // QImage only points into raw here, so the copy is needed before raw goes out of scope.
    return QImage(reinterpret_cast<const uchar *>(raw.constData()), CdgWriter::kWidth,
                  CdgWriter::kHeight, CdgWriter::kWidth * 3, QImage::Format_RGB888)
        .copy();
}

void TestCdgWriter::colourAt_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QColor>("colour");

    const QRect area = CdgWriter::visibleArea();
    const QPoint firstTile = area.topLeft() + QPoint(2, 2);
    // The last tile of the upper half, bottom right.
    const QPoint lastTile(area.right() - 2, area.top() + area.height() / 2 - 2);
    const QPoint below(area.center().x(), area.bottom() - 10);
    // Counted from the corner of the whole picture, border included. The x is the tile's leftmost
    // pixel, the only one set in the mask, and one step right is a clear one.
    const QPoint maskTile(kMaskColumn * CdgWriter::kTileWidth, kMaskRow * CdgWriter::kTileHeight + 5);
    const double settled = 0.1; // past the packet, clear of rounding to frames

    QTest::newRow("before the change") << firstTile << kChange - settled << kDarkBlue;
    // This row and the next look at the same moment: the first tile is red while the last is still
    // blue, which shows that the fill is spread over time.
    QTest::newRow("first tile at the change") << firstTile << kChange + 0.05 << kRed;
    QTest::newRow("last tile not yet drawn") << lastTile << kChange + 0.05 << kDarkBlue;
    QTest::newRow("last tile once drawn") << lastTile << m_fillEnd + settled << kRed;
    QTest::newRow("below the area") << below << m_fillEnd + settled << kDarkBlue;
    QTest::newRow("border untouched") << QPoint(2, 2) << m_fillEnd + settled << kDarkBlue;
    QTest::newRow("mask: leftmost pixel set") << maskTile << kMaskTile + settled << kRed;
    QTest::newRow("mask: next pixel clear") << maskTile + QPoint(1, 0) << kMaskTile + settled
                                            << kDarkBlue;
    QTest::newRow("mask: before its time") << maskTile << kMaskTile - settled << kDarkBlue;
    QTest::newRow("border preset") << QPoint(2, 2) << kMaskTile + settled << kRed;
    QTest::newRow("xor: set pixel flipped") << maskTile << kXorTile + settled << kDarkBlue;
    QTest::newRow("xor: clear pixel flipped") << maskTile + QPoint(1, 0) << kXorTile + settled
                                              << kRed;
    // This point is never drawn again after the first clear, so only the new colour table can
    // change it.
    QTest::newRow("colour table reloaded") << below << kReload + settled << kSea;
    QTest::newRow("reload keeps other entries") << firstTile << kReload + settled << kRed;
    // No drawing comes this late, so the frame is there only because frameAt() holds the last
    // picture.
    QTest::newRow("held to the end") << below << kEnd - 0.05 << kSea;
}

void TestCdgWriter::colourAt()
{
    QFETCH(QPoint, point);
    QFETCH(double, seconds);
    QFETCH(QColor, colour);

    QString error;
    // Each row runs ffmpeg afresh on the shared file, so rows do not depend on one another.
    const QImage frame = frameAt(seconds, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Four bits a channel, widened by 17: these colours come back exactly.
    QCOMPARE(frame.pixelColor(point).name(), colour.name());
}

QTEST_GUILESS_MAIN(TestCdgWriter)
#include "tst_cdgwriter.moc"
