// Reading .lrc lyrics: the text encodings found in the wild, the forms of
// time tags, ID tags, word timings, and files that are broken or hostile.
#include "lyrics/lrc.h"

#include <QStringEncoder>
#include <QTest>

#include <string_view>

using namespace lyrics;

namespace {

// A line written back in LRC form, so expectations read like the file:
// "1000 Hello world = <1000>Hello <1500>world<2000>".
QString describe(const Line &line)
{
    // A timed line without text comes out as its time and a trailing space, such as "4000 ", which
    // is why some expected strings end in a space.
    QString s = QString::number(line.startMs) + QLatin1Char(' ') + line.text;
    if (line.words.isEmpty())
        return s;
    s += QStringLiteral(" = ");
    for (const Word &w : line.words)
        s += QStringLiteral("<%1>%2").arg(w.startMs).arg(w.text);
    // endMs is -1 when no tag closes the last word, so 0 still counts as a real end and is
    // printed.
    if (line.endMs >= 0)
        s += QStringLiteral("<%1>").arg(line.endMs);
    return s;
}

QStringList describe(const Lyrics &lyrics)
{
    QStringList out;
    for (const Line &line : lyrics.lines)
        out << describe(line);
    return out;
}

// What holds for any input at all.
void checkInvariants(const Lyrics &lyrics)
{
    // A failed QVERIFY here returns from this helper alone. The test is marked as failed, but the
    // calling slot carries on with its next statement.
    QVERIFY(lyrics.lines.size() <= kMaxLines);
    for (qsizetype i = 0; i < lyrics.lines.size(); ++i) {
        const Line &line = lyrics.lines[i];
        QVERIFY(line.startMs >= 0 && line.startMs <= kMaxTimeMs);
        // Equal start times are allowed, since one moment may carry several lines.
        if (i > 0)
            QVERIFY(lyrics.lines[i - 1].startMs <= line.startMs);
        QVERIFY(line.words.size() <= kMaxWords);
        QVERIFY(line.endMs >= -1 && line.endMs <= kMaxTimeMs);
        QString joined;
        for (const Word &w : line.words) {
            QVERIFY(w.startMs >= 0 && w.startMs <= kMaxTimeMs);
            joined += w.text;
        }
        // A line without word tags has text but no words, so the two can be compared only when
        // words exist. Otherwise the words joined must give the text exactly, spaces included.
        if (!line.words.isEmpty())
            QCOMPARE(joined, line.text);
        QCOMPARE(line.text.trimmed(), line.text);
    }
}

// The mark is read as a C string and would end at a zero byte. The three marks used here contain
// none.
QByteArray withBom(const char *bom, const QByteArray &body)
{
    return QByteArray(bom) + body;
}

// Returns empty bytes when Qt has no encoder of that name or the text can't be written in it;
// decode() turns that into a failed row. Which names work beyond the Unicode ones and Latin-1
// depends on how Qt was built. The encoder adds no byte order mark by itself.
QByteArray encoded(const char *encoding, const QString &text)
{
    QStringEncoder encoder(encoding);
    // encode() returns a lazy object, and the conversion to QByteArray does the work. With auto
    // here, hasError() would be asked before anything had been encoded.
    const QByteArray bytes = encoder.encode(text);
    return encoder.isValid() && !encoder.hasError() ? bytes : QByteArray();
}

} // namespace

// QTest pairs the slots by name: a slot ending in _data builds a table, and the slot without that
// ending runs once for each of its rows.
class TestLyrics : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void lines_data();
    void lines();
    void words_data();
    void words();
    void hostile_data();
    void hostile();
};

void TestLyrics::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString chinese = QStringLiteral("[ti:月亮代表我的心]\n[00:01.00]你问我爱你有多深\n");
    const QString latin = QStringLiteral("[ar:Beyoncé]\n[00:01.00]Déjà vu\n");
    // A character GBK lacks, which GB18030 writes in four bytes.
    const QString fourByte = QStringLiteral("[00:01.00]\u20AC \U0001F3A4 你好\n");

    QTest::newRow("utf-8") << chinese.toUtf8() << chinese;
    // The expected text has no mark, so decodeText() has to drop it as well as recognise it.
    QTest::newRow("utf-8 with mark") << withBom("\xEF\xBB\xBF", chinese.toUtf8()) << chinese;
    QTest::newRow("utf-16le with mark") << withBom("\xFF\xFE", encoded("UTF-16LE", chinese))
                                        << chinese;
    QTest::newRow("utf-16be with mark") << withBom("\xFE\xFF", encoded("UTF-16BE", chinese))
                                        << chinese;
    // Without a mark, the byte order has to come from the content: '[' is 5B 00 in this row and 00
    // 5B in the next.
    QTest::newRow("utf-16le no mark") << encoded("UTF-16LE", chinese) << chinese;
    QTest::newRow("utf-16be no mark") << encoded("UTF-16BE", chinese) << chinese;
    QTest::newRow("utf-16le no mark latin") << encoded("UTF-16LE", latin) << latin;
    QTest::newRow("gbk") << encoded("GBK", chinese) << chinese;
    QTest::newRow("gb18030 four-byte") << encoded("GB18030", fourByte) << fourByte;
    QTest::newRow("utf-8 latin") << latin.toUtf8() << latin;
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestLyrics::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Empty bytes with text expected mean that encoded() gave up. The row named "empty" passes
    // because both sides are empty.
    QVERIFY2(!bytes.isEmpty() || text.isEmpty(), "no encoder for this row");
    QCOMPARE(decodeText(bytes), text);
    // And the lines come out the same, whatever the encoding.
    QCOMPARE(describe(parseLrc(bytes)), describe(parseLrc(text.toUtf8())));
}

void TestLyrics::lines_data()
{
    QTest::addColumn<QByteArray>("lrc");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QStringList>("lines");

    // 1 * 60000 + 2 * 1000 + 340 = 62340.
    QTest::newRow("centiseconds") << QByteArray("[01:02.34]a") << QString() << QString()
                                  << QStringList{"62340 a"};
    QTest::newRow("milliseconds") << QByteArray("[01:02.345]a") << QString() << QString()
                                  << QStringList{"62345 a"};
    QTest::newRow("no fraction") << QByteArray("[01:02]a") << QString() << QString()
                                 << QStringList{"62000 a"};
    // Fraction digits count by place, so ".3" is 300 ms and not 3.
    QTest::newRow("tenths, one-digit minutes") << QByteArray("[1:02.3]a") << QString() << QString()
                                               << QStringList{"62300 a"};
    // A second colon stands in for the dot: ":50" is 50 hundredths, or 500 ms.
    QTest::newRow("colon before fraction") << QByteArray("[01:02:50]a") << QString() << QString()
                                           << QStringList{"62500 a"};
    // Minutes may pass 59, as there is no hours field: 75 * 60000 = 4500000.
    QTest::newRow("past an hour") << QByteArray("[75:00.00]a") << QString() << QString()
                                  << QStringList{"4500000 a"};
    QTest::newRow("two times, one text")
        << QByteArray("[00:12.00][01:30.50]chorus") << QString() << QString()
        << QStringList{"12000 chorus", "90500 chorus"};
    // Sorting by time must be stable. Three lines share 20000 and stay as b, c, d, though d's
    // source line also gives the earliest entry.
    QTest::newRow("out of order, ties in file order")
        << QByteArray("[00:20]b\n[00:10]a\n[00:20]c\n[00:05][00:20]d") << QString() << QString()
        << QStringList{"5000 d", "10000 a", "20000 b", "20000 c", "20000 d"};
    QTest::newRow("positive offset is earlier")
        << QByteArray("[offset:+500]\n[00:10.00]a") << QString() << QString()
        << QStringList{"9500 a"};
    // The offset comes after the line it moves, so it holds for the whole file and can't be
    // applied while tags are still being read. It is subtracted: 10000 - (-1500) = 11500.
    QTest::newRow("negative offset is later")
        << QByteArray("[00:10.00]a\n[offset:-1500]") << QString() << QString()
        << QStringList{"11500 a"};
    // 1000 - 2000 would be negative and is held at 0, while 3000 - 2000 gives 1000 as usual.
    QTest::newRow("offset stops at zero")
        << QByteArray("[offset:2000]\n[00:01.00]a\n[00:03.00]b") << QString() << QString()
        << QStringList{"0 a", "1000 b"};
    QTest::newRow("bad offset ignored") << QByteArray("[offset:soon]\n[00:01.00]a") << QString()
                                        << QString() << QStringList{"1000 a"};
    // The title loses its outer spaces. "[length:03:20]" has a value that looks like a time but
    // must not start a line, and unknown tags are passed over.
    QTest::newRow("id tags") << QByteArray("[ti: Song ]\n[ar:Singer]\n[al:Album]\n[by:me]\n"
                                           "[length:03:20]\n[re:editor]\n[ve:1.0]\n[xy:z]\n"
                                           "[00:01.00]a")
                             << QStringLiteral("Song") << QStringLiteral("Singer")
                             << QStringList{"1000 a"};
    QTest::newRow("id tags on one line")
        << QByteArray("[ti:T][ar:A]\n[00:01]a") << QStringLiteral("T") << QStringLiteral("A")
        << QStringList{"1000 a"};
    QTest::newRow("empty line kept") << QByteArray("[00:01]a\n[00:04]\n[00:06]b") << QString()
                                     << QString() << QStringList{"1000 a", "4000 ", "6000 b"};
    // CR LF is one line end, and CR or LF alone is one too. The blank line has no time tag and so
    // gives no entry, unlike the tagged empty line above.
    QTest::newRow("line ends") << QByteArray("[00:01]a\r\n[00:02]b\r[00:03]c\n\n[00:04]d")
                               << QString() << QString()
                               << QStringList{"1000 a", "2000 b", "3000 c", "4000 d"};
    QTest::newRow("spaces trimmed, brackets in text")
        << QByteArray("  [00:01]  a [b] c  \t") << QString() << QString()
        << QStringList{"1000 a [b] c"};
    // Seconds stop below 60, so 61 is refused rather than carried into the minutes. A bad line is
    // dropped alone, and "[00:02]ok" among them still counts.
    QTest::newRow("malformed lines skipped")
        << QByteArray("no tags\n[00:01\n[00:61.00]x\n[-1:00]x\n[1a:00]x\n[00:01.x]x\n"
                      "[:01]x\n[01:]x\n[0:1:2:3]x\n[]x\n]x[\n[00:02]ok\n[a b:c]x")
        << QString() << QString() << QStringList{"2000 ok"};
    QTest::newRow("chinese")
        << QStringLiteral("[ti:甜蜜蜜]\n[ar:邓丽君]\n[00:15.20]甜蜜蜜 你笑得甜蜜蜜").toUtf8()
        << QStringLiteral("甜蜜蜜") << QStringLiteral("邓丽君")
        << QStringList{QStringLiteral("15200 甜蜜蜜 你笑得甜蜜蜜")};
}

void TestLyrics::lines()
{
    QFETCH(QByteArray, lrc);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QStringList, lines);
    const Lyrics lyrics = parseLrc(lrc);
    QCOMPARE(lyrics.title, title);
    QCOMPARE(lyrics.artist, artist);
    QCOMPARE(describe(lyrics), lines);
    checkInvariants(lyrics);
}

void TestLyrics::words_data()
{
    QTest::addColumn<QByteArray>("lrc");
    QTest::addColumn<QStringList>("lines");

    // A last tag with nothing after it becomes the line's endMs, not an empty third word.
    QTest::newRow("end tag") << QByteArray("[00:01.00]<00:01.00>Hello <00:01.50>world<00:02.00>")
                             << QStringList{"1000 Hello world = <1000>Hello <1500>world<2000>"};
    QTest::newRow("no end tag") << QByteArray("[00:01.00]<00:01.00>a <00:02.00>b")
                                << QStringList{"1000 a b = <1000>a <2000>b"};
    QTest::newRow("end tag then spaces") << QByteArray("[00:01]<00:01>a<00:02>  ")
                                         << QStringList{"1000 a = <1000>a<2000>"};
    QTest::newRow("text before the first tag starts with the line")
        << QByteArray("[00:01]Hi <00:02>there")
        << QStringList{"1000 Hi there = <1000>Hi <2000>there"};
    // Trimming touches the outer ends only. The words are "a " and " b", so the joined text keeps
    // two spaces in the middle.
    QTest::newRow("spaces around tags")
        << QByteArray("[00:01] <00:01> a <00:02> b <00:03>")
        << QStringList{"1000 a  b = <1000>a <2000> b<3000>"};
    // Trimming reaches across word borders: the words at 1000 and 3000 held only spaces and end up
    // empty, but they keep their times.
    QTest::newRow("spaces across tags")
        << QByteArray("[00:01]<00:01> <00:02> c <00:03> <00:04>")
        << QStringList{"1000 c = <1000><2000>c<3000><4000>"};
    // The empty word at 2000 holds the silence until b starts at 4000.
    QTest::newRow("a pause") << QByteArray("[00:01]<00:01>a<00:02><00:04>b")
                             << QStringList{"1000 ab = <1000>a<2000><4000>b"};
    QTest::newRow("chinese, one tag a character")
        << QStringLiteral("[00:01]<00:01.00>我<00:01.40>的<00:01.80>心<00:03.00>").toUtf8()
        << QStringList{QStringLiteral("1000 我的心 = <1000>我<1400>的<1800>心<3000>")};
    // A '<' that opens no valid time stays in the text. The line then has no words, so describe()
    // prints no " = " part.
    QTest::newRow("not a word tag")
        << QByteArray("[00:01]a <b> <1:2:3:4> c<") << QStringList{"1000 a <b> <1:2:3:4> c<"};
    QTest::newRow("only tags is an empty line")
        << QByteArray("[00:01]<00:01><00:02>") << QStringList{"1000 "};
    // Word times are absolute in the file and fit the first time tag. The copy at 30000 starts
    // 20000 later, so its words and end move by the same amount: 11000 becomes 31000.
    QTest::newRow("repeated line moves its words")
        << QByteArray("[00:10][00:30]<00:10>a<00:11>b<00:12>")
        << QStringList{"10000 ab = <10000>a<11000>b<12000>", "30000 ab = <30000>a<31000>b<32000>"};
    QTest::newRow("offset moves words")
        << QByteArray("[offset:+500]\n[00:10]<00:10>a<00:11>")
        << QStringList{"9500 a = <9500>a<10500>"};
}

void TestLyrics::words()
{
    QFETCH(QByteArray, lrc);
    QFETCH(QStringList, lines);
    const Lyrics lyrics = parseLrc(lrc);
    QCOMPARE(describe(lyrics), lines);
    checkInvariants(lyrics);
}

void TestLyrics::hostile_data()
{
    // QTest checks the type of each value against its column at run time, hence the qsizetype and
    // qint64 casts in the rows.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("lineCount");
    QTest::addColumn<qint64>("firstStartMs"); // -1: no lines

    const QByteArray song("[ti:t]\n[00:01.00]a\n");
    // Fills up to exactly size bytes with untagged x's, which add no lines, so the one line of
    // song is all there is to find.
    auto padded = [&](qsizetype size) {
        QByteArray b = song + "\n";
        return b + QByteArray(size - b.size(), 'x');
    };
    QTest::newRow("at the size limit") << padded(kMaxBytes) << qsizetype(1) << qint64(1000);
    // One byte too many and the whole input is refused, not cut to the limit.
    QTest::newRow("past the size limit") << padded(kMaxBytes + 1) << qsizetype(0) << qint64(-1);
    QTest::newRow("too many lines") << QByteArray("[00:01]a\n").repeated(kMaxLines + 100)
                                    << kMaxLines << qint64(1000);
    // The cap counts the lines produced, not those in the file: a single source line with enough
    // time tags reaches it.
    QTest::newRow("too many tags on a line")
        << QByteArray("[00:01]").repeated(kMaxLines * 2) + "a" << kMaxLines << qint64(1000);
    // The cap on words is tested by checkInvariants(), as the columns hold only the line count and
    // first time.
    QTest::newRow("too many words")
        << QByteArray("[00:01]") + QByteArray("<00:02>w").repeated(kMaxWords * 3) << qsizetype(1)
        << qint64(1000);
    // About 6 * 10^13 ms, far beyond 32 bits, is lowered to kMaxTimeMs. Ten digits of minutes, in
    // the next row, are refused instead.
    QTest::newRow("huge minutes") << QByteArray("[999999999:59.999999999]a") << qsizetype(1)
                                  << kMaxTimeMs;
    QTest::newRow("ten-digit minutes") << QByteArray("[9999999999:00]a") << qsizetype(0)
                                       << qint64(-1);
    // Word times may run backwards; checkInvariants() asks only that they stay in range.
    QTest::newRow("huge word times")
        << QByteArray("[00:00]<999999999:00>a<00:00>b<999999999:59.99>") << qsizetype(1)
        << qint64(0);
    // The line is already past the cap and the offset pushes it later still, so the limit must
    // hold after the shift too.
    QTest::newRow("huge negative offset")
        << QByteArray("[offset:-999999999]\n[999999999:00]<999999999:00>a") << qsizetype(1)
        << kMaxTimeMs;
    QTest::newRow("huge positive offset")
        << QByteArray("[offset:+999999999]\n[00:01]<00:01>a<00:02>") << qsizetype(1) << qint64(0);
    QTest::newRow("offset too long") << QByteArray("[offset:-99999999999999999999]\n[00:01]a")
                                     << qsizetype(1) << qint64(1000);
    // No '<' here is ever closed. Searching for '>' afresh from each one would take about 2 *
    // 10^10 steps.
    QTest::newRow("a line of '<'") << QByteArray("[00:01]") + QByteArray(200000, '<')
                                   << qsizetype(1) << qint64(1000);
    QTest::newRow("a line of '['") << QByteArray(200000, '[') << qsizetype(0) << qint64(-1);
    QTest::newRow("unclosed id tag") << QByteArray("[ti:") + QByteArray(1000, 'x') << qsizetype(0)
                                     << qint64(-1);
    // The length is given because a C string would end at the first NUL and lose the second line.
    // The 1 taken off is the literal's own terminator; the written \0 at the end stays.
    const char nuls[] = "[00:01]a\0b\n[00:02]\0";
    QTest::newRow("nul bytes") << QByteArray(nuls, sizeof nuls - 1) << qsizetype(2)
                               << qint64(1000);
    QByteArray lone("\xFF\xFE");
    for (char16_t c : std::u16string_view(u"[00:01]x\xD800y\n[00:02]\xDC00")) {
        lone += char(c & 0xFF);
        lone += char(c >> 8);
    }
    QTest::newRow("lone surrogates") << lone << qsizetype(2) << qint64(1000);
    QTest::newRow("mark only") << QByteArray("\xFE\xFF") << qsizetype(0) << qint64(-1);
    // Two bytes of a three-byte character. The line must survive, but the text made from the
    // broken part is not fixed here.
    QTest::newRow("cut multibyte") << QByteArray("[00:01]\xE4\xBD") << qsizetype(1)
                                   << qint64(1000);
}

void TestLyrics::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, lineCount);
    QFETCH(qint64, firstStartMs);
    const Lyrics lyrics = parseLrc(bytes);
    checkInvariants(lyrics);
    // A mismatch ends the slot, so first() below is never called on an empty list.
    QCOMPARE(lyrics.lines.size(), lineCount);
    if (lineCount > 0)
        QCOMPARE(lyrics.lines.first().startMs, firstStartMs);
    else
        QCOMPARE(firstStartMs, qint64(-1));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLyrics)
#include "tst_lyrics.moc"
