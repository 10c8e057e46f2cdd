#include "lrc.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace lyrics {

namespace {

qint64 clampTime(qint64 ms)
{
    return std::clamp<qint64>(ms, 0, kMaxTimeMs);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads up to maxDigits ASCII digits from pos; none, or more than that, is
// not a number. Nine digits stay far inside qint64 whatever they multiply.
std::optional<qint64> readNumber(QStringView s, qsizetype &pos, int maxDigits)
{
    qint64 value = 0;
    int digits = 0;
    while (pos < s.size() && isAsciiDigit(s[pos])) {
        if (++digits > maxDigits)
            return std::nullopt;
        value = value * 10 + (s[pos].unicode() - '0');
        ++pos;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// Nine digits of minutes, two of seconds, nine of fraction, two separators.
constexpr qsizetype kMaxTagLength = 22;

// "m:ss", "mm:ss.x", "mm:ss.xx", "mm:ss.xxx" (or ':' before the fraction, as
// some editors write); minutes may run past an hour.
std::optional<qint64> parseTime(QStringView body)
{
    qsizetype pos = 0;
    const auto minutes = readNumber(body, pos, 9);
    if (!minutes || pos >= body.size() || body[pos] != QLatin1Char(':'))
        return std::nullopt;
    ++pos;
    const auto seconds = readNumber(body, pos, 2);
    if (!seconds || *seconds >= 60)
        return std::nullopt;
    qint64 fraction = 0;
    if (pos < body.size()) {
        if (body[pos] != QLatin1Char('.') && body[pos] != QLatin1Char(':'))
            return std::nullopt;
        ++pos;
        const qsizetype first = pos;
        if (!readNumber(body, pos, 9) || pos != body.size())
            return std::nullopt;
        // Milliseconds from the first three digits: ".5" is 500, ".05" is 50.
        int scale = 100;
        for (qsizetype i = first; i < pos && scale > 0; ++i, scale /= 10)
            fraction += (body[i].unicode() - '0') * scale;
    }
    return clampTime(*minutes * 60000 + *seconds * 1000 + fraction);
}

struct Reader {
    Lyrics result;
    qint64 offsetMs = 0;

    bool idTag(QStringView body);
    void line(QStringView text);
    Line words(QStringView rest, qint64 lineStart) const;
};

// "[key:value]" with a key of letters. Only the title, artist and offset
// matter here; other keys are read and dropped.
bool Reader::idTag(QStringView body)
{
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QStringView key = body.left(colon);
    for (QChar c : key) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    const QStringView value = body.mid(colon + 1).trimmed();
    if (key.compare(QLatin1String("ti"), Qt::CaseInsensitive) == 0) {
        result.title = value.toString();
    } else if (key.compare(QLatin1String("ar"), Qt::CaseInsensitive) == 0) {
        result.artist = value.toString();
    } else if (key.compare(QLatin1String("offset"), Qt::CaseInsensitive) == 0) {
        qsizetype pos = 0;
        bool negative = false;
        if (pos < value.size() && (value[pos] == QLatin1Char('+') || value[pos] == QLatin1Char('-')))
            negative = value[pos++] == QLatin1Char('-');
        const auto ms = readNumber(value, pos, 9);
        if (ms && pos == value.size()) {
            const qint64 clamped = std::min(*ms, kMaxTimeMs);
            offsetMs = negative ? -clamped : clamped;
        }
    }
    return true;
}

// The text after a line's time tags, split at its word tags "<mm:ss.xx>".
Line Reader::words(QStringView rest, qint64 lineStart) const
{
    Line line;
    QString lead; // before the first word tag
    QString pending;
    auto flush = [&] {
        (line.words.isEmpty() ? lead : line.words.last().text) += pending;
        pending.clear();
    };
    qsizetype pos = 0;
    while (pos < rest.size()) {
        if (rest[pos] == QLatin1Char('<')) {
            // A time is at most kMaxTagLength long; looking further for the
            // '>' would make a line of '<' take quadratic time.
            const qsizetype close =
                rest.mid(pos, kMaxTagLength + 2).indexOf(QLatin1Char('>')) + pos;
            if (close > pos) {
                if (const auto t = parseTime(rest.mid(pos + 1, close - pos - 1))) {
                    flush();
                    // Past the limit the tags are dropped and their text
                    // runs on in the last word.
                    if (line.words.size() < kMaxWords)
                        line.words.append(Word{*t, QString()});
                    pos = close + 1;
                    continue;
                }
            }
        }
        pending += rest[pos];
        ++pos;
    }
    flush();

    if (line.words.isEmpty()) {
        line.text = lead.trimmed();
        return line;
    }
    if (!lead.trimmed().isEmpty())
        line.words.prepend(Word{lineStart, lead});
    // A last tag with nothing after it is where the last word ends.
    if (line.words.last().text.trimmed().isEmpty()) {
        line.endMs = line.words.last().startMs;
        line.words.removeLast();
    }
    // The line's text is trimmed, and so are the words at its two ends,
    // however many of them are only spaces.
    for (Word &w : line.words) {
        qsizetype spaces = 0;
        while (spaces < w.text.size() && w.text[spaces].isSpace())
            ++spaces;
        w.text.remove(0, spaces);
        if (!w.text.isEmpty())
            break;
    }
    for (auto w = line.words.rbegin(); w != line.words.rend(); ++w) {
        qsizetype keep = w->text.size();
        while (keep > 0 && w->text[keep - 1].isSpace())
            --keep;
        w->text.truncate(keep);
        if (!w->text.isEmpty())
            break;
    }
    for (const Word &w : std::as_const(line.words))
        line.text += w.text;
    if (line.text.isEmpty()) {
        line.words.clear();
        line.endMs = -1;
    }
    return line;
}

void Reader::line(QStringView text)
{
    text = text.trimmed();
    QList<qint64> times;
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == QLatin1Char('[')) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), pos + 1);
        if (close < 0)
            break;
        const QStringView body = text.mid(pos + 1, close - pos - 1);
        if (const auto t = parseTime(body)) {
            if (times.size() < kMaxLines)
                times.append(*t);
        } else if (!times.isEmpty() || !idTag(body)) {
            break;
        }
        pos = close + 1;
    }
    if (times.isEmpty())
        return; // ID tags only, or not a line of lyrics

    const Line parsed = words(text.mid(pos), times.first());
    // The same line at each of its times: a chorus sung again. Word times
    // move with the line.
    for (qint64 start : std::as_const(times)) {
        if (result.lines.size() >= kMaxLines)
            return;
        const qint64 shift = start - times.first();
        Line copy = parsed;
        copy.startMs = start;
        for (Word &w : copy.words)
            w.startMs = clampTime(w.startMs + shift);
        if (copy.endMs >= 0)
            copy.endMs = clampTime(copy.endMs + shift);
        result.lines.append(std::move(copy));
    }
}

// Most NULs on one side of each byte pair: ASCII written as UTF-16.
std::optional<QStringConverter::Encoding> plainUtf16(const QByteArray &bytes)
{
    qsizetype even = 0, odd = 0;
    const qsizetype pairs = bytes.size() / 2;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        even += bytes[i] == 0;
        odd += bytes[i + 1] == 0;
    }
    if (pairs < 2)
        return std::nullopt;
    if (odd * 4 >= pairs && even * 4 <= odd)
        return QStringConverter::Utf16LE;
    if (even * 4 >= pairs && odd * 4 <= even)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

} // namespace

QString decodeText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    QString text;
    if (view.startsWith("\xEF\xBB\xBF")) {
        text = decodeWith(QStringConverter::Utf8, view.sliced(3));
    } else if (view.startsWith("\xFF\xFE")) {
        text = decodeWith(QStringConverter::Utf16LE, view.sliced(2));
    } else if (view.startsWith("\xFE\xFF")) {
        text = decodeWith(QStringConverter::Utf16BE, view.sliced(2));
    } else if (const auto utf16 = plainUtf16(bytes)) {
        text = decodeWith(*utf16, view);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(view);
        if (utf8.hasError()) {
            // Not UTF-8: the Chinese Windows code page, as the play lists.
            QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
            if (gb18030.isValid())
                text = gb18030.decode(view);
        }
    }
    // A mark the decoder kept, or a second one.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

Lyrics parseLrc(const QByteArray &bytes)
{
    if (bytes.size() > kMaxBytes)
        return {};
    Reader reader;
    const QString text = decodeText(bytes);
    const QStringView view(text);
    qsizetype start = 0;
    while (start < view.size()) {
        qsizetype end = start;
        while (end < view.size() && view[end] != QLatin1Char('\n') &&
               view[end] != QLatin1Char('\r'))
            ++end;
        reader.line(view.mid(start, end - start));
        start = end + 1;
    }

    // A positive offset shows the lyrics earlier.
    const qint64 offset = reader.offsetMs;
    QList<Line> &lines = reader.result.lines;
    if (offset != 0) {
        for (Line &line : lines) {
            line.startMs = clampTime(line.startMs - offset);
            for (Word &w : line.words)
                w.startMs = clampTime(w.startMs - offset);
            if (line.endMs >= 0)
                line.endMs = clampTime(line.endMs - offset);
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.startMs < b.startMs; });
    return std::move(reader.result);
}

} // namespace lyrics
