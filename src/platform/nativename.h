#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// Names and paths travel through the program as QString. On POSIX systems a
// file name is bytes, and discs copied from Chinese Windows carry GBK names
// that are not UTF-8. Such bytes must reach the file again, so the text of a
// name is lossless: valid UTF-8 decodes as it is, and every byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC00 + byte (U+DC80 to
// U+DCFF), as Python's "surrogateescape" does. UTF-8 cannot hold surrogates,
// so an escape never stands for a character of a real name.
//
// Such text is converted back to bytes only where a file is opened, and to
// readable text only where it is shown.
namespace nativename {

// The text of bytes the file system gave.
QString fromBytes(QByteArrayView bytes);
// The exact bytes back: each escape as its byte, the rest as UTF-8.
QByteArray toBytes(QStringView text);
// Whether the text holds bytes that are not UTF-8.
bool hasEscapes(QStringView text);
// Whether bytes are valid UTF-8 (no overlong forms, no surrogates).
bool isUtf8(const QByteArray &bytes);

// Readable text of a name or path. Each part between separators that holds
// escapes is shown as GB18030 (a superset of GBK) where its bytes are valid
// GB18030, else with U+FFFD for each stray byte; other parts are shown as
// they stand.
QString display(QStringView text);

// The GB18030 bytes of a text, or nothing where it cannot be encoded
// (escapes, or characters GB18030 lacks). A name written on Chinese Windows
// and copied with its bytes kept is found again this way.
QByteArray gb18030Bytes(QStringView text);

// Bytes of a text for an 8-bit file: each name between separators that is not
// UTF-8 as its own bytes, the rest through encode.
QByteArray encodeKeepingBytes(QStringView text,
                              const std::function<QByteArray(QStringView)> &encode);

} // namespace nativename
