#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// Text of play-list files in the 8-bit code page: the system's ANSI code page
// on Windows, GB18030 elsewhere (a superset of GBK, so lists from Chinese
// Windows keep their names).
//
// A body the code page cannot encode is written as UTF-8 behind a byte-order
// mark instead of losing characters to '?'; reading honours that mark.
namespace codepage {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

// Fresh converters of the code page. They keep an incomplete sequence at the
// end for the next call, without counting it as an error.
QStringEncoder encoder();
QStringDecoder decoder();

// The mark that starts a UTF-8 body.
inline constexpr char utf8Bom[] = "\xEF\xBB\xBF";

// The code page in use; tests can switch it ("" restores the default).
QString name();
void setName(const QString &name);

} // namespace codepage
