#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// MP3+G songs packed in a .zip: one sound file and the .cdg of its name.
// mpv plays both straight from the zip through its archive:// addresses;
// nothing is unpacked.
namespace zipsong {

// What an MP3+G song's sound comes in: extensions without the dot.
inline constexpr const char *kSoundKinds[] = {"mp3", "ogg", "flac", "wav",
                                              "m4a", "aac", "wma", "opus"};

struct Pair {
    QString sound;    // mpv addresses, both empty when the zip holds no
    QString graphics; // single pair
};

// The entry names in a zip's table of contents, from the file's last bytes
// (tail) and its table (read by readTable). Bounded: a zip whose table is
// larger than kMaxTable or lists more than kMaxEntries is not a song.
constexpr qint64 kMaxTable = 1 << 20;
constexpr int kMaxEntries = 4096;
struct Table {
    qint64 offset = -1; // where the table starts in the file, -1: no zip
    qint64 size = 0;
};
Table findTable(const QByteArray &tail, qint64 fileSize);
QList<QByteArray> entryNames(const QByteArray &table);

// The pair among names, when there is exactly one sound file with a .cdg
// of the same name; indexes into names, -1 when none.
std::pair<int, int> pairOf(const QList<QByteArray> &names);

// Reads the zip at path (a regular file). Reads storage: never on the
// window thread.
Pair find(const QString &path);

} // namespace zipsong
