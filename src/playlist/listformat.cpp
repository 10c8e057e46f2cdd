#include "listformat.h"

#include "codepage.h"
#include "platform/nativename.h"

#include <memory>
#include <optional>

namespace Module1 {

namespace {

constexpr char separator = '/';

bool anyEscapes(const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (nativename::hasEscapes(entry))
            return true;
    }
    return false;
}

// The body with each name that holds escapes as its own bytes and every
// other run of text through encode, or nothing where encode fails. Names are
// split at '/' only: a backslash byte can end a double-byte character, so a
// reader could not split the bytes there.
template <typename Encode>
std::optional<QByteArray> bodyKeepingBytes(const QStringList &entries, Encode encode)
{
    QByteArray body;
    QString pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return true;
        const std::optional<QByteArray> bytes = encode(pending);
        pending.clear();
        if (!bytes)
            return false;
        body += *bytes;
        return true;
    };
    for (const QString &entry : entries) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= entry.size(); ++i) {
            if (i < entry.size() && entry[i] != QLatin1Char(separator))
                continue;
            const QStringView name = QStringView(entry).mid(start, i - start);
            if (nativename::hasEscapes(name)) {
                if (!flush())
                    return std::nullopt;
                body += nativename::toBytes(name);
            } else {
                pending += name;
            }
            if (i < entry.size())
                pending += QLatin1Char(separator);
            start = i + 1;
        }
        pending += QLatin1Char('\r');
    }
    if (!flush())
        return std::nullopt;
    return body;
}

// The code page's text of pieces of bytes, each read whole or not at all.
class StrictDecoder {
public:
    std::optional<QString> decode(const QByteArray &bytes)
    {
        // A converter that met an error keeps counting it: a fresh one then,
        // made in place: one moved from another stopped reporting errors.
        if (!m_decoder || m_decoder->hasError())
            m_decoder.reset(new QStringDecoder(codepage::decoder()));
        if (!m_decoder->isValid())
            return std::nullopt;
        // A converter keeps an incomplete sequence at the end for more input;
        // the carriage return after it makes it an error.
        QString text = m_decoder->decode(bytes + '\r');
        if (m_decoder->hasError() || !text.endsWith(QLatin1Char('\r')))
            return std::nullopt;
        text.chop(1);
        return text;
    }

private:
    std::unique_ptr<QStringDecoder> m_decoder;
};

// A record the code page cannot read whole: each name between '/' as the
// code page's text where it reads, else as its own bytes.
QString decodeNames(StrictDecoder &decoder, const QByteArray &record)
{
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= record.size(); ++i) {
        if (i < record.size() && record[i] != separator)
            continue;
        const QByteArray name = record.mid(start, i - start);
        const std::optional<QString> decoded = decoder.decode(name);
        text += decoded ? *decoded : nativename::fromBytes(name);
        if (i < record.size())
            text += QLatin1Char(separator);
        start = i + 1;
    }
    return text;
}

QString decodeRecord(StrictDecoder &decoder, const QByteArray &record)
{
    const std::optional<QString> text = decoder.decode(record);
    return text ? *text : decodeNames(decoder, record);
}

} // namespace

QByteArray listFileBytes(const QStringList &entries)
{
    if (!anyEscapes(entries)) {
        QString body;
        for (const QString &entry : entries) {
            body += entry;
            body += QLatin1Char('\r');
        }
        return codepage::encode(body);
    }
    // One encoding for the whole body: a mark in the middle would be read as
    // part of a name.
    const std::optional<QByteArray> inCodePage =
        bodyKeepingBytes(entries, [](const QString &text) -> std::optional<QByteArray> {
            // Each run of text ends in '/' or a carriage return, so the
            // converter holds nothing back.
            QStringEncoder encoder = codepage::encoder();
            if (!encoder.isValid())
                return std::nullopt;
            QByteArray bytes = encoder.encode(text);
            if (encoder.hasError())
                return std::nullopt;
            return bytes;
        });
    // Bytes that happen to start like the mark would be misread as UTF-8.
    if (inCodePage && !inCodePage->startsWith(codepage::utf8Bom))
        return *inCodePage;
    return QByteArray(codepage::utf8Bom) +
           *bodyKeepingBytes(entries, [](const QString &text) -> std::optional<QByteArray> {
               return text.toUtf8();
           });
}

QStringList parseListFile(const QByteArray &bytes)
{
    const bool utf8 = bytes.startsWith(codepage::utf8Bom);
    const qsizetype bodyStart = utf8 ? 3 : 0;
    // Text after the last carriage return is no entry.
    QList<qsizetype> ends;
    for (qsizetype cr = bytes.indexOf('\r', bodyStart); cr >= 0 && ends.size() < maxEntries;
         cr = bytes.indexOf('\r', cr + 1))
        ends.append(cr);
    QStringList entries;
    entries.reserve(ends.size());
    if (ends.isEmpty())
        return entries;

    const QByteArray body = bytes.mid(bodyStart, ends.constLast() + 1 - bodyStart);
    QStringDecoder decoder = codepage::decoder();
    if (!utf8 && decoder.isValid()) {
        // A carriage return byte never sits inside a multi-byte character, so
        // a body the code page reads whole splits into the same entries.
        const QString text = decoder.decode(body);
        if (!decoder.hasError()) {
            qsizetype start = 0;
            for (qsizetype cr = text.indexOf(QLatin1Char('\r')); cr >= 0;
                 cr = text.indexOf(QLatin1Char('\r'), start)) {
                entries.append(text.mid(start, cr - start));
                start = cr + 1;
            }
            return entries;
        }
    }
    StrictDecoder strict;
    qsizetype start = bodyStart;
    for (const qsizetype cr : std::as_const(ends)) {
        const QByteArray record = bytes.mid(start, cr - start);
        entries.append(utf8 || !decoder.isValid() ? nativename::fromBytes(record)
                                                  : decodeRecord(strict, record));
        start = cr + 1;
    }
    return entries;
}

} // namespace Module1
