// The karaoke script made from lyrics, read back the way libass reads it:
// event times and styles, the karaoke lengths against each line's time, the
// coming line shown under the sung one, and lyric text that cannot become
// tags.
#include "lyrics/assscript.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace lyrics;

namespace {

// One Dialogue line of the script. parseScript sets the raw fields and both times first, then
// splitText derives the last three members from text.
struct Event {
    QString start, end, style;
    // Centiseconds, the resolution of ASS times and the unit of \k lengths, so karaoke can be
    // compared with endCs - startCs directly. A time that does not parse is -1.
    qint64 startCs = 0, endCs = 0;
    QString text;    // as written
    QString plain;   // without the override blocks
    qint64 karaoke = 0; // the \k and \kf lengths added up
    bool onlyKaraokeTags = true;
};

struct Script {
    QMap<QString, QString> info;
    // The style name is field 0 of each list, so a position found in styleFormat fits these lists
    // without an offset.
    QMap<QString, QStringList> styles; // by name, fields in Format order
    QStringList styleFormat;
    QList<Event> events;
};

// Turns "h:mm:ss.cc" into centiseconds, so "0:00:03.50" gives 350 and "1:00:00.00" gives 360000.
// Hours may have several digits, the other fields exactly two. Any other form gives -1, which
// script() rejects through its startCs >= 0 check.
qint64 parseTime(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)\\.(\\d\\d)$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toLongLong() * 360000 + m.captured(2).toLongLong() * 6000 +
           m.captured(3).toLongLong() * 100 + m.captured(4).toLongLong();
}

// Walks the text once, sending override blocks to the karaoke sum and all other characters to
// plain. It adds to what the Event holds and resets nothing, so call it once on an Event whose
// derived members are still at their defaults.
void splitText(Event &e)
{
    // The whole block must be a single \k or \kf with its length. A block such as {\k0\b0} does
    // not match: it adds nothing to the sum and clears onlyKaraokeTags.
    static const QRegularExpression karaokeTag(QStringLiteral("^\\\\kf?(\\d+)$"));
    qsizetype pos = 0;
    while (pos < e.text.size()) {
        if (e.text[pos] == QLatin1Char('{')) {
            const qsizetype close = e.text.indexOf(QLatin1Char('}'), pos);
            const QString block = e.text.mid(pos + 1, close - pos - 1);
            const auto m = karaokeTag.match(block);
            if (m.hasMatch())
                e.karaoke += m.captured(1).toLongLong();
            else
                e.onlyKaraokeTags = false;
            // An opening brace without its closing one takes the rest of the text as its block, so
            // the loop ends and nothing after the brace reaches plain.
            pos = close < 0 ? e.text.size() : close + 1;
        } else {
            // A line break stays in plain as the two characters \N, which is why the expected rows
            // below spell it out.
            e.plain += e.text[pos++];
        }
    }
}

// Reads the script line by line, remembering the section it is in. Bytes that are not valid UTF-8
// give an empty Script, so the first check in script(), on ScriptType, fails.
Script parseScript(const QByteArray &bytes)
{
    Script s;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return s;
    QString section;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            section = line;
        } else if (section == QLatin1String("[Script Info]")) {
            // A line counts as a setting when it has a key before its colon; lines starting with a
            // semicolon are comments.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon > 0 && !line.startsWith(QLatin1Char(';')))
                s.info[line.left(colon)] = line.mid(colon + 1).trimmed();
        } else if (line.startsWith(QLatin1String("Format: ")) &&
                   section == QLatin1String("[V4+ Styles]")) {
            // Names are split at a comma and a space, while the values in a Style line are split
            // at the comma alone. The section check keeps a Format line of another section from
            // replacing these names.
            s.styleFormat = line.mid(8).split(QStringLiteral(", "));
        } else if (line.startsWith(QLatin1String("Style: "))) {
            const QStringList fields = line.mid(7).split(QLatin1Char(','));
            s.styles[fields.first()] = fields;
        } else if (line.startsWith(QLatin1String("Dialogue: "))) {
            // After the prefix the fields are counted from 0: start is 1, end 2, style 3 and the
            // text 9.
            const QStringList fields = line.mid(10).split(QLatin1Char(','));
            Event e;
            // value() gives an empty string when the line has too few fields, so a short line ends
            // up with a time of -1 instead of an access out of range.
            e.start = fields.value(1);
            e.end = fields.value(2);
            e.style = fields.value(3);
            e.startCs = parseTime(e.start);
            e.endCs = parseTime(e.end);
            // The text is the last field and may hold commas itself, so everything from field 9 on
            // is joined again: "a-b, c" was split in two and comes back whole.
            e.text = fields.mid(9).join(QLatin1Char(','));
            splitText(e);
            s.events.append(e);
        }
    }
    return s;
}

// Looks up a field by its name in the Format line. An unknown style or field gives an empty
// string, since value() accepts the -1 of a failed indexOf; toInt() then makes it 0, and the
// outline check fails.
QString styleField(const Script &s, const QString &style, const char *name)
{
    return s.styles.value(style).value(s.styleFormat.indexOf(QLatin1String(name)));
}

// Writes the events of one style as "start end text", in script order, so comparing the lists
// checks the order and number of events as well as their contents.
QStringList describe(const QList<Event> &events, const char *style)
{
    QStringList out;
    for (const Event &e : events) {
        if (e.style == QLatin1String(style))
            out << e.start + QLatin1Char(' ') + e.end + QLatin1Char(' ') + e.plain;
    }
    return out;
}

// U+2060, the word joiner, is invisible. Standing between the backslash and the next character, it
// keeps pairs such as \N, \h or \{ from forming.
const QString wj(QChar(0x2060)); // what follows a lyric's backslash

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once for every
// row made there.
class TestLyricsAss : public QObject {
    Q_OBJECT
private slots:
    void times_data();
    void times();
    void escape_data();
    void escape();
    void script_data();
    void script();
    void karaoke_data();
    void karaoke();
};

void TestLyricsAss::times_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("ass");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00:00.00");
    QTest::newRow("rounded down") << qint64(1234) << QStringLiteral("0:00:01.23");
    // Times go to the nearest centisecond with halves upwards: 1235 ms is 123.5 cs and becomes
    // 1.24 s.
    QTest::newRow("rounded up") << qint64(1235) << QStringLiteral("0:00:01.24");
    QTest::newRow("minutes") << qint64(754560) << QStringLiteral("0:12:34.56");
    // Rounding has to come before the split into fields: 3599999 ms becomes 360000 cs and carries
    // into the hour, where a later rounding could leave 60 in the seconds.
    QTest::newRow("up to the hour") << qint64(3599999) << QStringLiteral("1:00:00.00");
    QTest::newRow("hours") << qint64(37230000) << QStringLiteral("10:20:30.00");
    // Times below zero are held at zero and those above kMaxTimeMs at that limit, as the last row
    // shows.
    QTest::newRow("negative") << qint64(-5000) << QStringLiteral("0:00:00.00");
    QTest::newRow("past the limit") << kMaxTimeMs * 2 << assTime(kMaxTimeMs);
}

void TestLyricsAss::times()
{
    QFETCH(qint64, ms);
    QFETCH(QString, ass);
    QCOMPARE(assTime(ms), ass);
}

void TestLyricsAss::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("我的心 a-b, c") << QStringLiteral("我的心 a-b, c");
    // Braces become their full-width forms, so no override block can open, while the backslash
    // stays visible with a word joiner after it.
    QTest::newRow("override block") << QStringLiteral("{\\b1\\pos(0,0)}x")
                                    << QStringLiteral("｛\\") + wj + QStringLiteral("b1\\") + wj +
                                           QStringLiteral("pos(0,0)｝x");
    QTest::newRow("hard break and space") << QStringLiteral("a\\Nb\\nc\\hd")
                                          << QStringLiteral("a\\") + wj + QStringLiteral("Nb\\") +
                                                 wj + QStringLiteral("nc\\") + wj +
                                                 QStringLiteral("hd");
    QTest::newRow("escaped brace") << QStringLiteral("\\{") << QStringLiteral("\\") + wj + "｛";
    // Each line break, tab, NUL and DEL becomes one space and none is dropped: \r\t gives two
    // spaces, and so do the two characters at the end.
    QTest::newRow("line breaks and controls")
        << QStringLiteral("a\nb\r\tc") + QChar(0) + QChar(0x7F)
        << QStringLiteral("a b  c  ");
    // A character beyond U+FFFF takes two units in a QString. A valid pair must pass untouched,
    // while a half without its partner, which UTF-8 cannot encode, becomes U+FFFD.
    QTest::newRow("surrogate pair kept") << QStringLiteral("\U0001F3A4") << QStringLiteral("\U0001F3A4");
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + "a" + QChar(0xDC00)
                                     << QString(QChar(0xFFFD)) + "a" + QChar(0xFFFD);
}

void TestLyricsAss::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(escapeAssText(text), escaped);
}

// current and next hold the expected events of those two styles in the form describe() gives. In
// these rows a coming line appears with the line before it, or at most 3 s before its own start.
void TestLyricsAss::script_data()
{
    QTest::addColumn<QByteArray>("lrc");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("next");

    const QByteArray three("[00:01.00]one\n[00:03.50]two\n[00:06]three");
    QTest::newRow("song length known")
        << three << qint64(10000)
        << QStringList{"0:00:01.00 0:00:03.50 one", "0:00:03.50 0:00:06.00 two",
                       "0:00:06.00 0:00:10.00 three"}
        << QStringList{"0:00:00.00 0:00:01.00 one", "0:00:01.00 0:00:03.50 two",
                       "0:00:03.50 0:00:06.00 three"};
    // A length of 0 means unknown, and the last line then lasts 5 s: from 6.00 to 11.00.
    QTest::newRow("song length unknown")
        << three << qint64(0)
        << QStringList{"0:00:01.00 0:00:03.50 one", "0:00:03.50 0:00:06.00 two",
                       "0:00:06.00 0:00:11.00 three"}
        << QStringList{"0:00:00.00 0:00:01.00 one", "0:00:01.00 0:00:03.50 two",
                       "0:00:03.50 0:00:06.00 three"};
    // A length that ends before the line starts is ignored, so the 5 s apply here too. The line is
    // announced 3 s ahead, from 1.00; where it starts sooner than 3 s, as above, the announcement
    // starts at 0.
    QTest::newRow("song shorter than its lyrics")
        << QByteArray("[00:04]a") << qint64(2000) << QStringList{"0:00:04.00 0:00:09.00 a"}
        << QStringList{"0:00:01.00 0:00:04.00 a"};
    // The last word ends at 3.00 and the line stays 1.5 s longer, to 4.50, not to the end of the
    // song.
    QTest::newRow("last word ends the last line")
        << QByteArray("[00:01]<00:01>a<00:02>b<00:03>") << qint64(60000)
        << QStringList{"0:00:01.00 0:00:04.50 ab"} << QStringList{"0:00:00.00 0:00:01.00 ab"};
    // The same hold would reach 4.50, but the song ends at 3.20 and cuts it.
    QTest::newRow("song ends before last word's hold")
        << QByteArray("[00:01]<00:01>a<00:02>b<00:03>") << qint64(3200)
        << QStringList{"0:00:01.00 0:00:03.20 ab"} << QStringList{"0:00:00.00 0:00:01.00 ab"};
    // The empty line ends a at 4.00 and makes no event itself. The pause to 10.00 is longer than
    // the 3 s lead, so b is shown under a, goes away at 4.00 and returns at 7.00.
    QTest::newRow("empty line, then a pause")
        << QByteArray("[00:01]a\n[00:04]\n[00:10]b\n[00:12]c") << qint64(15000)
        << QStringList{"0:00:01.00 0:00:04.00 a", "0:00:10.00 0:00:12.00 b",
                       "0:00:12.00 0:00:15.00 c"}
        << QStringList{"0:00:00.00 0:00:01.00 a", "0:00:01.00 0:00:04.00 b",
                       "0:00:07.00 0:00:10.00 b", "0:00:10.00 0:00:12.00 c"};
    // The pause lasts 1 s, less than the 3 s lead, so b keeps one event from 1.00 to 5.00 instead
    // of two that would meet or overlap.
    QTest::newRow("short pause: coming line stays")
        << QByteArray("[00:01]a\n[00:04]\n[00:05]b") << qint64(8000)
        << QStringList{"0:00:01.00 0:00:04.00 a", "0:00:05.00 0:00:08.00 b"}
        << QStringList{"0:00:00.00 0:00:01.00 a", "0:00:01.00 0:00:05.00 b"};
    // A file with its translation gives it the time of the line.
    QTest::newRow("same time: both, the first sung")
        << QByteArray("[00:02]a\n[00:02]b\n[00:03]c\n[00:03]d") << qint64(4000)
        << QStringList{"0:00:02.00 0:00:03.00 a\\Nb", "0:00:03.00 0:00:04.00 c\\Nd"}
        << QStringList{"0:00:00.00 0:00:02.00 a", "0:00:02.00 0:00:03.00 c"};
    // An empty line at the time of another neither ends it nor adds a break: b still runs from
    // 3.00 to 5.00.
    QTest::newRow("same time, one empty")
        << QByteArray("[00:01]a\n[00:03]b\n[00:03]\n[00:05]c") << qint64(6000)
        << QStringList{"0:00:01.00 0:00:03.00 a", "0:00:03.00 0:00:05.00 b",
                       "0:00:05.00 0:00:06.00 c"}
        << QStringList{"0:00:00.00 0:00:01.00 a", "0:00:01.00 0:00:03.00 b",
                       "0:00:03.00 0:00:05.00 c"};
    QTest::newRow("title and artist first")
        << QStringLiteral("[ti:甜蜜蜜]\n[ar:邓丽君]\n[00:05]甜蜜蜜").toUtf8() << qint64(9000)
        << QStringList{QStringLiteral("0:00:05.00 0:00:09.00 甜蜜蜜")}
        << QStringList{QStringLiteral("0:00:02.00 0:00:05.00 甜蜜蜜")};
    QTest::newRow("lyric text as tags")
        << QByteArray("[ti:{\\an8}T]\n[00:01]{\\b1}x\\N}y\n[00:02]\\") << qint64(3000)
        << QStringList{QStringLiteral("0:00:01.00 0:00:02.00 ｛\\") + wj + "b1｝x\\" + wj + "N｝y",
                       QStringLiteral("0:00:02.00 0:00:03.00 \\") + wj}
        << QStringList{QStringLiteral("0:00:00.00 0:00:01.00 ｛\\") + wj + "b1｝x\\" + wj + "N｝y",
                       QStringLiteral("0:00:01.00 0:00:02.00 \\") + wj};
    // With nothing sung, script() expects the title to stand from 0 for kLastLineMs.
    QTest::newRow("no lyrics") << QByteArray("[ti:T]") << qint64(0) << QStringList()
                               << QStringList();
}

// Compares the events with the row's lists, then checks rules that hold for every row: the styles,
// the karaoke sums, the coming line and the heading.
void TestLyricsAss::script()
{
    QFETCH(QByteArray, lrc);
    QFETCH(qint64, durationMs);
    QFETCH(QStringList, current);
    QFETCH(QStringList, next);
    const Lyrics lyrics = parseLrc(lrc);
    const QByteArray ass = toAss(lyrics, durationMs);
    const Script s = parseScript(ass);

    QCOMPARE(s.info.value("ScriptType"), QStringLiteral("v4.00+"));
    QCOMPARE(s.info.value("PlayResX").toInt(), kPlayResX);
    QCOMPARE(s.info.value("PlayResY").toInt(), kPlayResY);
    // An ASS colour is &H and eight hex digits, in the order alpha, blue, green, red.
    static const QRegularExpression colour(QStringLiteral("^&H[0-9A-F]{8}$"));
    for (const char *style : {"Current", "Next", "Title", "Artist"}) {
        QVERIFY2(s.styles.contains(style), style);
        QCOMPARE(styleField(s, style, "Fontname"), QStringLiteral("WenQuanYi Zen Hei"));
        for (const char *field : {"PrimaryColour", "SecondaryColour", "OutlineColour"})
            QVERIFY(colour.match(styleField(s, style, field)).hasMatch());
        QVERIFY(styleField(s, style, "Outline").toInt() > 0);
    }
    // Sung and unsung differ; the coming line never fills.
    QVERIFY(styleField(s, "Current", "PrimaryColour") !=
            styleField(s, "Current", "SecondaryColour"));
    // Karaoke tags change text from the secondary colour to the primary one, so with both equal no
    // change could be seen.
    QCOMPARE(styleField(s, "Next", "PrimaryColour"), styleField(s, "Next", "SecondaryColour"));
    QVERIFY(styleField(s, "Next", "Fontsize").toInt() <
            styleField(s, "Current", "Fontsize").toInt());

    QCOMPARE(describe(s.events, "Current"), current);
    QCOMPARE(describe(s.events, "Next"), next);

    // The sung events in script order. The checks below take sung[i + 1] as the line that follows
    // sung[i].
    QList<Event> sung;
    for (const Event &e : s.events) {
        QVERIFY2(e.startCs >= 0 && e.startCs < e.endCs, qPrintable(e.start + "-" + e.end));
        if (e.style == QLatin1String("Current")) {
            // The fill ends exactly as the line goes; only what stands under
            // the sung line, after a break, sets a look of its own.
            QCOMPARE(e.karaoke, e.endCs - e.startCs);
            Event sungPart;
            // Cuts at the first real break. A \N typed in a lyric has a word joiner inside it and
            // is not found here.
            sungPart.text = e.text.section(QStringLiteral("\\N"), 0, 0);
            splitText(sungPart);
            QVERIFY2(sungPart.onlyKaraokeTags, qPrintable(e.text));
            sung << e;
        } else if (e.style == QLatin1String("Next")) {
            QCOMPARE(e.plain, e.text); // no tags at all
        }
    }
    // While a line is sung, the one after it is shown too.
    for (qsizetype i = 0; i + 1 < sung.size(); ++i) {
        // One event has to cover the whole time of the sung line; two that cover it together do
        // not count. The text is compared with the first row of the next line alone, since a
        // translation is not announced.
        const bool shown = std::any_of(s.events.begin(), s.events.end(), [&](const Event &e) {
            return e.style == QLatin1String("Next") &&
                   e.plain == sung[i + 1].plain.section(QStringLiteral("\\N"), 0, 0) &&
                   e.startCs <= sung[i].startCs && e.endCs >= sung[i].endCs;
        });
        QVERIFY2(shown, qPrintable(sung[i + 1].plain));
    }
    // The title and artist stand until the first line is sung.
    const std::pair<const char *, QString> heading[] = {{"Title", lyrics.title},
                                                        {"Artist", lyrics.artist}};
    for (const auto &[style, value] : heading) {
        // An empty title or artist must make no event, so the expected list stays empty.
        QStringList expected;
        if (!value.isEmpty())
            expected << QStringLiteral("0:00:00.00 %1 %2")
                            .arg(sung.isEmpty() ? assTime(kLastLineMs) : sung.first().start,
                                 escapeAssText(value));
        QCOMPARE(describe(s.events, style), expected);
    }
}

// Each row gives the raw text of the first sung event. Its lengths are in centiseconds and add up
// to the time the line is shown.
void TestLyricsAss::karaoke_data()
{
    QTest::addColumn<QByteArray>("lrc");
    QTest::addColumn<QString>("text"); // the first line's event

    // Without word times one fill covers the line: 1.00 to 3.55 is 255.
    QTest::newRow("evenly over the line") << QByteArray("[00:01]a b\n[00:03.55]c")
                                          << QStringLiteral("{\\kf255}a b");
    // The words take 50 each and the wait from 2.00 to 5.00 is a \k300 with no text: 400 in all,
    // the 4 s of the line.
    QTest::newRow("word by word, held to the next line")
        << QByteArray("[00:01]<00:01>Hello <00:01.50>world<00:02>\n[00:05]x")
        << QStringLiteral("{\\kf50}Hello {\\kf50}world{\\k300}");
    QTest::newRow("last word to the next line")
        << QByteArray("[00:01]<00:01>a<00:02>b\n[00:04]x") << QStringLiteral("{\\kf100}a{\\kf200}b");
    // The line starts at 1.00 but its word at 1.20, so an empty \k20 comes first; 80 for the word
    // and 100 of waiting complete the 2 s.
    QTest::newRow("a wait before the first word")
        << QByteArray("[00:01]<00:01.20>a<00:02>\n[00:03]b")
        << QStringLiteral("{\\k20}{\\kf80}a{\\k100}");
    // A word cannot start before the one ahead of it. The second is moved from 1.50 to 2.00, which
    // leaves 0 for the first and 100 for the second, after a wait of 100.
    QTest::newRow("words going backwards")
        << QByteArray("[00:01]<00:02>a<00:01.50>b\n[00:03]x")
        << QStringLiteral("{\\k100}{\\kf0}a{\\kf100}b");
    // A start past the line's end is moved back to it: 9.00 becomes 3.00, giving 200 and 0.
    QTest::newRow("word past the line")
        << QByteArray("[00:01]<00:01>a<00:09>b\n[00:03]x") << QStringLiteral("{\\kf200}a{\\kf0}b");
    // The \k0 starts a new part of no length, so the sum stays 200, and \1c and \2c set one colour
    // for both states so that the translation does not fill.
    QTest::newRow("a translation under the line")
        << QStringLiteral("[00:01]Hello\n[00:01]{你好}\n[00:03]x").toUtf8()
        << QStringLiteral("{\\kf200}Hello\\N{\\k0\\b0\\fs44\\1c&HDCDCDC&\\2c&HDCDCDC&}｛你好｝");
    // There is no next line and no song length, so the last part is the 1.5 s hold after 3.00,
    // written as \k150.
    QTest::newRow("word text escaped")
        << QByteArray("[00:01]<00:01>{a}<00:02>\\N<00:03>")
        << QStringLiteral("{\\kf100}｛a｝{\\kf100}\\") + wj + QStringLiteral("N{\\k150}");
}

void TestLyricsAss::karaoke()
{
    QFETCH(QByteArray, lrc);
    QFETCH(QString, text);
    const Script s = parseScript(toAss(parseLrc(lrc), 0));
    const auto first = std::find_if(s.events.begin(), s.events.end(), [](const Event &e) {
        return e.style == QLatin1String("Current");
    });
    // Must come before first is read: a script without a sung event leaves it at end().
    QVERIFY(first != s.events.end());
    QCOMPARE(first->text, text);
}

QTEST_GUILESS_MAIN(TestLyricsAss)
#include "tst_lyricsass.moc"
