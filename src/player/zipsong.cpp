/*
 * Finds the one sound file and .cdg in a zip by reading its tail and its table of contents, and
 * turns them into addresses for mpv. find drives the steps: findTable locates the table from the
 * tail, entryNames lists its names, pairOf picks two indexes and address builds the strings.
 * Nothing is kept between calls, and a step that fails gives an empty Pair.
 */
#include "zipsong.h"

#include "platform/filesystem.h"
#include "platform/nativename.h"

#include <QUrl>
#include <QUtf8StringView>
#include <QtEndian>

namespace zipsong {

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEntrySignature = 0x02014b50;
constexpr int kEndSize = 22;
constexpr int kEntrySize = 46;
// The end record sits within its own size plus the longest comment.
constexpr qint64 kMaxTail = kEndSize + 0xffff;

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }

// Fills into to the size it already has, so the caller sets the length first. A read may return
// less than asked; zero or less while bytes are still owed is a failure.
bool readAt(fs::RegularFile &file, qint64 offset, QByteArray &into)
{
    if (!file.seek(offset))
        return false;
    for (qint64 got = 0; got < into.size();) {
        const qint64 n = file.read(into.data() + got, into.size() - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Only name is lowered, so suffix must come in lower case.
bool endsWith(const QByteArray &name, const QByteArray &suffix)
{
    return name.toLower().endsWith(suffix);
}

QString address(const QByteArray &zip, const QByteArray &entry)
{
    // mpv reads the zip's path percent-decoded; '|' ends it.
    return QStringLiteral("archive://") + QString::fromLatin1(QUrl::toPercentEncoding(zip, "/")) +
           QStringLiteral("|/") + QString::fromUtf8(entry);
}

} // namespace

Table findTable(const QByteArray &tail, qint64 fileSize)
{
    Table table;
    const qint64 tailStart = fileSize - tail.size();
    // Backwards, so the signature nearest the end decides; a tail under 22 bytes skips the loop.
    for (qsizetype at = tail.size() - kEndSize; at >= 0; --at) {
        const char *p = tail.constData() + at;
        if (u32(p) != kEndSignature)
            continue;
        const qint64 size = u32(p + 12), offset = u32(p + 16);
        // The table must end no later than the end record starts: with the record at byte 978,
        // offset 900 and size 78 pass, size 79 does not. The 32-bit values are added in 64 bits,
        // so the sum cannot overflow.
        if (size > kMaxTable || offset + size > tailStart + at)
            return table;
        table.offset = offset;
        table.size = size;
        return table;
    }
    return table;
}

QList<QByteArray> entryNames(const QByteArray &table)
{
    QList<QByteArray> names;
    qsizetype at = 0;
    while (at + kEntrySize <= table.size() && names.size() < kMaxEntries) {
        const char *p = table.constData() + at;
        if (u32(p) != kEntrySignature)
            break;
        const qsizetype nameSize = u16(p + 28), extra = u16(p + 30), comment = u16(p + 32);
        // Only the name is checked here; extra and comment lengths that lead past the table end
        // the loop at its condition.
        if (at + kEntrySize + nameSize > table.size())
            break;
        names << QByteArray(p + kEntrySize, nameSize);
        at += kEntrySize + nameSize + extra + comment;
    }
    return names;
}

std::pair<int, int> pairOf(const QList<QByteArray> &names)
{
    int sound = -1, graphics = -1, sounds = 0, cdgs = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray &name = names[i];
        if (name.endsWith('/'))
            continue; // a folder
        if (endsWith(name, ".cdg")) {
            ++cdgs;
            graphics = i;
            continue;
        }
        for (const char *kind : kSoundKinds) {
            if (endsWith(name, QByteArray(".") + kind)) {
                ++sounds;
                sound = i;
                break;
            }
        }
    }
    if (sounds != 1 || cdgs != 1)
        return {-1, -1};
    const auto base = [](const QByteArray &name) { return name.left(name.lastIndexOf('.')); };
    // The base includes the folder: "a/x.mp3" does not pair with "b/x.cdg", while "Song.mp3" pairs
    // with "song.CDG".
    if (base(names[sound]).compare(base(names[graphics]), Qt::CaseInsensitive) != 0)
        return {-1, -1};
    return {sound, graphics};
}

Pair find(const QString &path)
{
    fs::RegularFile file(path);
    const qint64 size = file.size();
    if (size < kEndSize)
        return {};
    const qint64 tailSize = qMin(size, kMaxTail);
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (!readAt(file, size - tailSize, tail))
        return {};
    const Table where = findTable(tail, size);
    if (where.offset < 0)
        return {};
    QByteArray table(where.size, Qt::Uninitialized);
    if (!readAt(file, where.offset, table))
        return {};
    const QList<QByteArray> names = entryNames(table);
    const auto [sound, graphics] = pairOf(names);
    // Names that are not UTF-8 would not match what mpv's reader reports.
    if (sound < 0 || !QUtf8StringView(names[sound]).isValidUtf8() ||
        !QUtf8StringView(names[graphics]).isValidUtf8())
        return {};
    const QByteArray zip = nativename::toBytes(path);
    return {address(zip, names[sound]), address(zip, names[graphics])};
}

} // namespace zipsong
