#pragma once

#include <QByteArray>
#include <QStringList>

// The bytes of play-list files: one record per entry, each the entry's path
// followed by a single carriage return, in the 8-bit code page. No header,
// count or line feed.
//
// Entries are lossless path text (platform/nativename.h). A name that is not
// UTF-8 on disk is written as its own bytes; the rest of the file is in the
// code page, or, where the code page lacks a character, all of it is UTF-8
// behind a byte-order mark at the start. Reading gives the code page's text
// for every name it can decode, and a name's own bytes for the rest.
namespace Module1 {

// List views address rows with 16-bit signed indexes, so the list stops here.
inline constexpr int maxEntries = 32767;

// Longest record "Open" takes, in bytes. Paths stop at 4,096 bytes on Linux;
// the longest Windows path, 32,767 UTF-16 units, fits when its characters take
// one byte each. A longer run without a carriage return is no play list.
inline constexpr qsizetype maxRecordBytes = 32 * 1024;
// Largest file "Open" reads before its last record allowed: maxEntries paths
// of 2 KiB each on average, eight times the classic Windows path limit; real
// lists of that many entries take 2 to 10 MB.
inline constexpr qsizetype maxListBytes = 64 * 1024 * 1024;

// The bytes "Save" writes for a list, and the entries a file's bytes hold (at
// most maxEntries).
QByteArray listFileBytes(const QStringList &entries);
QStringList parseListFile(const QByteArray &bytes);

} // namespace Module1
