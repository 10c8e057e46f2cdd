#include "nativename.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace nativename {

namespace {

constexpr char16_t escapeBase = 0xDC00;

// A low surrogate that ends a pair is part of a real character.
bool isEscape(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

// Length of the valid UTF-8 sequence at s[i], or 0 where none starts there.
qsizetype utf8Length(const unsigned char *s, qsizetype n, qsizetype i)
{
    auto cont = [&](qsizetype k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return k < n && s[k] >= lo && s[k] <= hi;
    };
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // No overlong forms (E0) and no surrogates (ED).
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

// A valid UTF-8 run as text. QString::fromUtf8 drops a byte-order mark at
// the start, which here is part of a name.
QString utf8Text(const char *s, qsizetype n)
{
    if (n < 3 || qstrncmp(s, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(s, n);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(s, n));
}

// Shows one part between separators.
QString displayPart(QStringView part)
{
    if (!hasEscapes(part))
        return part.toString();
    const QByteArray bytes = toBytes(part);
    QStringDecoder decoder("GB18030");
    if (decoder.isValid()) {
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError() && !text.contains(QChar::ReplacementCharacter) &&
            QStringEncoder("GB18030").encode(text) == bytes)
            return text;
    }
    QString shown;
    for (qsizetype i = 0; i < part.size(); ++i)
        shown += isEscape(part, i) ? QChar(QChar::ReplacementCharacter) : part[i];
    return shown;
}

} // namespace

QString fromBytes(QByteArrayView bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // Most names are valid UTF-8 throughout: decoded in one go.
    qsizetype i = 0;
    for (qsizetype len; i < n && (len = utf8Length(s, n, i)) > 0;)
        i += len;
    if (i == n)
        return utf8Text(bytes.data(), n);
    QString text;
    text.reserve(n);
    qsizetype run = 0; // start of the current valid run
    while (i < n) {
        const qsizetype len = utf8Length(s, n, i);
        if (len > 0) {
            i += len;
            continue;
        }
        text += utf8Text(bytes.data() + run, i - run);
        text += QChar(char16_t(escapeBase + s[i]));
        run = ++i;
    }
    text += utf8Text(bytes.data() + run, n - run);
    return text;
}

QByteArray toBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscape(text, i))
            continue;
        bytes += text.mid(run, i - run).toUtf8();
        bytes += char(text[i].unicode() - escapeBase);
        run = i + 1;
    }
    bytes += text.mid(run).toUtf8();
    return bytes;
}

bool hasEscapes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text, i))
            return true;
    }
    return false;
}

bool isUtf8(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype len = utf8Length(s, bytes.size(), i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

QString display(QStringView text)
{
    if (!hasEscapes(text))
        return text.toString();
    QString shown;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QLatin1Char('/') && text[i] != QLatin1Char('\\'))
            continue;
        shown += displayPart(text.mid(start, i - start));
        if (i < text.size())
            shown += text[i];
        start = i + 1;
    }
    return shown;
}

QByteArray gb18030Bytes(QStringView text)
{
    if (hasEscapes(text))
        return {};
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return {};
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return {};
    return bytes;
}

QByteArray encodeKeepingBytes(QStringView text,
                              const std::function<QByteArray(QStringView)> &encode)
{
    // A name that is not UTF-8 may still hold runs that happen to be valid
    // UTF-8 ("\xC2\xB9" in GBK), so the whole name keeps its bytes.
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QLatin1Char('/') && text[i] != QLatin1Char('\\'))
            continue;
        const QStringView part = text.mid(start, i - start);
        bytes += hasEscapes(part) ? toBytes(part) : encode(part);
        if (i < text.size())
            bytes += encode(text.mid(i, 1));
        start = i + 1;
    }
    return bytes;
}

} // namespace nativename
