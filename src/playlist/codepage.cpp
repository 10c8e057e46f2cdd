/*
 * Converts play-list text to and from the code page, which is the override set by setName or else
 * the platform's default. Each call builds a new converter, so an error or half-read character
 * never reaches the next call, and a changed name applies from the next converter on.
 */
#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString & override()
{
    static QString name;
    return name;
}

QStringEncoder makeEncoder()
{
    if (!override().isEmpty())
        return QStringEncoder(override().toLatin1().constData());
#ifdef Q_OS_WIN
    return QStringEncoder(QStringConverter::System);
#else
    return QStringEncoder("GB18030");
#endif
}

QStringDecoder makeDecoder()
{
    if (!override().isEmpty())
        return QStringDecoder(override().toLatin1().constData());
#ifdef Q_OS_WIN
    return QStringDecoder(QStringConverter::System);
#else
    return QStringDecoder("GB18030");
#endif
}

} // namespace

namespace codepage {

QString name()
{
    if (!override().isEmpty())
        return override();
#ifdef Q_OS_WIN
    return QStringLiteral("System");
#else
    return QStringLiteral("GB18030");
#endif
}

QStringEncoder encoder()
{
    return makeEncoder();
}

QStringDecoder decoder()
{
    return makeDecoder();
}

void setName(const QString &name)
{
    override() = name;
}

QByteArray encode(const QString &text)
{
    QStringEncoder encoder = makeEncoder();
    // The conversion runs when the result becomes a QByteArray, so hasError below means something
    // only after this line.
    QByteArray bytes = encoder.encode(text);
    // Bytes that happen to start like the mark would be misread as UTF-8.
    if (encoder.isValid() && !encoder.hasError() && !bytes.startsWith(utf8Bom))
        return bytes;
    return QByteArray(utf8Bom) + text.toUtf8();
}

QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith(utf8Bom))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    QStringDecoder decoder = makeDecoder();
    // An override name Qt does not know gives an invalid converter; the bytes are then read as
    // UTF-8.
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

} // namespace codepage
