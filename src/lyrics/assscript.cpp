#include "assscript.h"

#include <QStringList>

#include <algorithm>

namespace lyrics {

namespace {

// Every time becomes whole centiseconds once, and lengths are differences of
// those, so the karaoke lengths of a line add up to exactly its time on
// screen.
qint64 centis(qint64 ms)
{
    return (std::clamp<qint64>(ms, 0, kMaxTimeMs) + 5) / 10;
}

QString timeOfCentis(qint64 cs)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(cs / 360000)
        .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs % 100, 2, 10, QLatin1Char('0'));
}

// A font that has the Chinese characters; fontconfig stands in another when
// it is missing. Colours are &HAABBGGRR. Under \kf libass draws the sung
// part in the primary colour and the rest in the secondary one: white turns
// warm orange. The coming line is grey and never fills.
const char kHeader[] = "[Script Info]\n"
                       "; Lyrics shown by Quillsong\n"
                       "ScriptType: v4.00+\n"
                       "PlayResX: 1280\n"
                       "PlayResY: 720\n"
                       "WrapStyle: 0\n"
                       "ScaledBorderAndShadow: yes\n"
                       "YCbCr Matrix: None\n";

const char kStyles[] =
    "\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Current,WenQuanYi Zen Hei,60,&H002878FF,&H00FFFFFF,&H00000000,&H80000000,"
    "-1,0,0,0,100,100,0,0,1,3,1,2,40,40,110,1\n"
    "Style: Next,WenQuanYi Zen Hei,44,&H00C8C8C8,&H00C8C8C8,&H00000000,&H80000000,"
    "0,0,0,0,100,100,0,0,1,2,1,2,40,40,40,1\n"
    "Style: Title,WenQuanYi Zen Hei,64,&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,"
    "-1,0,0,0,100,100,0,0,1,3,1,5,40,40,0,1\n"
    "Style: Artist,WenQuanYi Zen Hei,44,&H00E0E0E0,&H00E0E0E0,&H00000000,&H80000000,"
    "0,0,0,0,100,100,0,0,1,2,1,5,40,40,0,1\n"
    "\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// Where the title and artist stand, a little above the middle.
const char kTitlePos[] = "{\\pos(640,300)}";
const char kArtistPos[] = "{\\pos(640,390)}";

struct Shown {
    const Line *line;
    QStringList under; // lines of the same time, most often a translation
    qint64 startCs, endCs;
};

class Writer {
public:
    QString out;

    void event(qint64 startCs, qint64 endCs, const char *style, const QString &text)
    {
        if (endCs <= startCs)
            return;
        out += QStringLiteral("Dialogue: 0,%1,%2,%3,,0,0,0,,%4\n")
                   .arg(timeOfCentis(startCs), timeOfCentis(endCs), QLatin1String(style), text);
    }
};

QString tag(const char *name, qint64 cs)
{
    return QStringLiteral("{\\%1%2}").arg(QLatin1String(name)).arg(cs);
}

// The line with its karaoke lengths: each word fills from its own time to
// the next word's; a line without word times fills evenly over its time.
QString karaoke(const Shown &s)
{
    const Line &line = *s.line;
    if (line.words.isEmpty())
        return tag("kf", s.endCs - s.startCs) + escapeAssText(line.text);

    QString text;
    qint64 at = s.startCs;
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        // Word times that go backwards or past the line are pulled inside it.
        const qint64 start = std::clamp(centis(line.words[i].startMs), at, s.endCs);
        if (i == 0 && start > at)
            text += tag("k", start - at); // a wait before the first word
        qint64 end = s.endCs;
        if (i + 1 < line.words.size())
            end = centis(line.words[i + 1].startMs);
        else if (line.endMs >= 0)
            end = centis(line.endMs);
        end = std::clamp(end, start, s.endCs);
        text += tag("kf", end - start) + escapeAssText(line.words[i].text);
        at = end;
    }
    if (at < s.endCs)
        text += tag("k", s.endCs - at); // all sung, held until the next line
    return text;
}

// The sung line, then what stands under it: smaller, light grey and never
// filling (a last syllable of no length, reached only as the line goes).
QString withUnder(const Shown &s)
{
    QString text = karaoke(s);
    for (const QString &under : s.under)
        text += QLatin1String("\\N{\\k0\\b0\\fs44\\1c&HDCDCDC&\\2c&HDCDCDC&}") +
                escapeAssText(under);
    return text;
}

} // namespace

QString assTime(qint64 ms)
{
    return timeOfCentis(centis(ms));
}

QString escapeAssText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            out += QChar(0xFF5B);
        } else if (c == QLatin1Char('}')) {
            out += QChar(0xFF5D);
        } else if (c == QLatin1Char('\\')) {
            // "\N", "\h" and "\{" stay a backslash and a letter on screen.
            out += c;
            out += QChar(0x2060);
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            out += QLatin1Char(' ');
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray toAss(const Lyrics &lyrics, qint64 durationMs)
{
    const qint64 duration = std::clamp<qint64>(durationMs, 0, kMaxTimeMs);
    QList<Line> lines = lyrics.lines;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.startMs < b.startMs; });

    // Each line until the next one starts; an empty line shows nothing and
    // only ends the one before it. The last line stays until its last word
    // is sung and a little after, else to the end of the song. Lines of one
    // time are shown together, the first one sung: files with a translation
    // give it the time of the line it translates.
    QList<Shown> shown;
    for (qsizetype i = 0, next = 0; i < lines.size(); i = next) {
        const qint64 startCs = centis(lines[i].startMs);
        const Line *sung = nullptr;
        QStringList under;
        for (next = i; next < lines.size() && centis(lines[next].startMs) == startCs; ++next) {
            if (lines[next].text.isEmpty())
                continue;
            if (!sung)
                sung = &lines[next];
            else
                under << lines[next].text;
        }
        if (!sung)
            continue;
        const Line &line = *sung;
        const qint64 start = std::clamp<qint64>(line.startMs, 0, kMaxTimeMs);
        qint64 end;
        if (next < lines.size()) {
            end = lines[next].startMs;
        } else {
            if (line.endMs > start)
                end = std::min(line.endMs, kMaxTimeMs) + kAfterLastWordMs;
            else if (duration > start)
                end = duration;
            else
                end = start + kLastLineMs;
            if (duration > start)
                end = std::min(end, duration);
        }
        const qint64 endCs = centis(end);
        if (endCs > startCs)
            shown.append(Shown{&line, under, startCs, endCs});
    }

    Writer w;
    w.out = QString::fromLatin1(kHeader);
    if (!lyrics.title.isEmpty())
        w.out += QStringLiteral("Title: %1\n").arg(escapeAssText(lyrics.title));
    w.out += QLatin1String(kStyles);

    // The title and artist until the first line is sung.
    const qint64 titleEnd = !shown.isEmpty() ? shown.first().startCs
                            : duration > 0   ? centis(duration)
                                             : centis(kLastLineMs);
    if (!lyrics.title.isEmpty())
        w.event(0, titleEnd, "Title", QLatin1String(kTitlePos) + escapeAssText(lyrics.title));
    if (!lyrics.artist.isEmpty())
        w.event(0, titleEnd, "Artist", QLatin1String(kArtistPos) + escapeAssText(lyrics.artist));

    const qint64 leadCs = centis(kLeadMs);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Shown &s = shown[i];
        // This line as the coming one: all through the line before it, and
        // after a pause from a little before it starts.
        const qint64 previousStart = i > 0 ? shown[i - 1].startCs : 0;
        const qint64 previousEnd = i > 0 ? shown[i - 1].endCs : 0;
        const qint64 leadStart = std::max(previousEnd, s.startCs - leadCs);
        const QString coming = escapeAssText(s.line->text);
        if (i > 0 && leadStart > previousEnd) {
            w.event(previousStart, previousEnd, "Next", coming);
            w.event(leadStart, s.startCs, "Next", coming);
        } else {
            w.event(i > 0 ? previousStart : leadStart, s.startCs, "Next", coming);
        }
        w.event(s.startCs, s.endCs, "Current", withUnder(s));
    }
    return w.out.toUtf8();
}

} // namespace lyrics
