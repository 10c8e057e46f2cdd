// Lyrics files and the karaoke script made from them.
//
// Input: the bytes of an .lrc file, in any encoding. What is read must be in
// order and in range, and the script must be UTF-8 in which the lyrics never
// become tags or lines of their own.

#include "fuzzcheck.h"
#include "lyrics/assscript.h"
#include "lyrics/lrc.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace {

void checkLyrics(const lyrics::Lyrics &l)
{
    FUZZ_CHECK(l.lines.size() <= lyrics::kMaxLines);
    for (qsizetype i = 0; i < l.lines.size(); ++i) {
        const lyrics::Line &line = l.lines[i];
        FUZZ_CHECK(line.startMs >= 0 && line.startMs <= lyrics::kMaxTimeMs);
        FUZZ_CHECK(i == 0 || l.lines[i - 1].startMs <= line.startMs);
        FUZZ_CHECK(line.endMs >= -1 && line.endMs <= lyrics::kMaxTimeMs);
        FUZZ_CHECK(line.words.size() <= lyrics::kMaxWords);
        QString joined;
        for (const lyrics::Word &w : line.words) {
            FUZZ_CHECK(w.startMs >= 0 && w.startMs <= lyrics::kMaxTimeMs);
            joined += w.text;
        }
        FUZZ_CHECK(line.words.isEmpty() || joined == line.text);
        FUZZ_CHECK(line.text.trimmed() == line.text);
    }
}

qint64 centis(QStringView t)
{
    // h:mm:ss.cc, as written by the script; anything else fails the check.
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    FUZZ_CHECK(colon > 0 && t.size() == colon + 9);
    bool ok = false;
    const qint64 h = t.left(colon).toLongLong(&ok);
    FUZZ_CHECK(ok);
    const qint64 m = t.mid(colon + 1, 2).toLongLong(&ok);
    FUZZ_CHECK(ok && m < 60);
    const qint64 s = t.mid(colon + 4, 2).toLongLong(&ok);
    FUZZ_CHECK(ok && s < 60);
    const qint64 cs = t.mid(colon + 7, 2).toLongLong(&ok);
    FUZZ_CHECK(ok);
    return ((h * 60 + m) * 60 + s) * 100 + cs;
}

// What puts a line of the same time (a translation) under the sung one.
const QLatin1String kUnder("\\N{\\k0\\b0\\fs44\\1c&HDCDCDC&\\2c&HDCDCDC&}");

// An event's text: braces only around our own tags, and every backslash
// outside them kept from starting an escape; a sung line may have lines
// under it. Returns the karaoke length.
qint64 checkText(QStringView text, bool sung)
{
    qint64 karaoke = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (sung && text.mid(pos).startsWith(kUnder)) {
            pos += kUnder.size();
            continue;
        }
        const QChar c = text[pos];
        FUZZ_CHECK(c != QLatin1Char('}'));
        if (c == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), pos);
            FUZZ_CHECK(close > pos);
            const QStringView tag = text.mid(pos + 1, close - pos - 1);
            FUZZ_CHECK(!tag.contains(QLatin1Char('{')));
            if (tag.startsWith(QLatin1String("\\kf")) || tag.startsWith(QLatin1String("\\k"))) {
                bool ok = false;
                const qint64 n = tag.mid(tag.startsWith(QLatin1String("\\kf")) ? 3 : 2)
                                     .toLongLong(&ok);
                FUZZ_CHECK(ok && n >= 0);
                karaoke += n;
            } else {
                FUZZ_CHECK(tag == QLatin1String("\\pos(640,300)") ||
                           tag == QLatin1String("\\pos(640,390)"));
            }
            pos = close + 1;
            continue;
        }
        if (c == QLatin1Char('\\'))
            FUZZ_CHECK(pos + 1 < text.size() && text[pos + 1] == QChar(0x2060));
        FUZZ_CHECK(c.unicode() >= 0x20);
        ++pos;
    }
    return karaoke;
}

void checkScript(const QByteArray &ass)
{
    FUZZ_CHECK(!ass.contains('\0'));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(ass);
    FUZZ_CHECK(!utf8.hasError());
    bool events = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line == QLatin1String("[Events]"))
            events = true;
        if (line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1String("Format: ")))
            continue;
        if (!events) {
            // The title is the only lyric text up here, on a line of its own.
            static const char *const keys[] = {"ScriptType: ", "PlayResX: ", "PlayResY: ",
                                               "WrapStyle: ", "ScaledBorderAndShadow: ",
                                               "YCbCr Matrix: ", "Title: ", "Style: "};
            FUZZ_CHECK(std::any_of(std::begin(keys), std::end(keys), [&](const char *key) {
                return line.startsWith(QLatin1String(key));
            }));
            continue;
        }
        // After the heading every line is an event: a lyric never broke one.
        FUZZ_CHECK(line.startsWith(QLatin1String("Dialogue: 0,")));
        const QList<QStringView> fields = line.mid(10).split(QLatin1Char(','));
        FUZZ_CHECK(fields.size() >= 10);
        const qint64 start = centis(fields[1]), end = centis(fields[2]);
        FUZZ_CHECK(0 <= start && start < end && end <= (lyrics::kMaxTimeMs + 5) / 10);
        const qsizetype textStart = fields[9].data() - line.data();
        const bool sung = fields[3] == QLatin1String("Current");
        const qint64 karaoke = checkText(line.mid(textStart), sung);
        if (sung)
            FUZZ_CHECK(karaoke == end - start);
        else
            FUZZ_CHECK(karaoke == 0);
    }
    FUZZ_CHECK(events);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const lyrics::Lyrics l = lyrics::parseLrc(bytes);
    checkLyrics(l);
    // The song's length unknown, and one taken from the input (which may
    // fall before, among or after the lines).
    qint64 duration = 0;
    for (size_t i = 0; i < size && i < 4; ++i)
        duration = duration << 8 | data[i];
    checkScript(lyrics::toAss(l, 0));
    checkScript(lyrics::toAss(l, duration * 10));
    return 0;
}
