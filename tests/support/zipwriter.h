/*
 * Builds a whole zip archive in memory in one pass over the files. Each file's header, name and
 * unpacked data go to out while its directory record gathers in table; the table and the closing
 * record come last, when the offsets are known.
 */
#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// A zip of files stored as they are, as zip tools write them.
inline QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &files)
{
    const auto crc32 = [](const QByteArray &data) {
        quint32 c = 0xffffffff;
        for (const char byte : data) {
            c ^= quint8(byte);
            // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the constant
            // is mixed in without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    QByteArray out, table;
    const auto put = [](QByteArray &to, quint32 value, int bytes) {
        // Low byte first, whatever the machine's byte order: 10 in two bytes gives 0A 00.
        for (int i = 0; i < bytes; ++i)
            to.append(char((value >> (8 * i)) & 0xff));
    };
    for (const auto &[name, data] : files) {
        // Taken before the header is appended. A first entry with a 1-byte name and 3 data bytes
        // fills 30 + 1 + 3 bytes, so the second starts at 34.
        const quint32 offset = quint32(out.size()), crc = crc32(data);
        put(out, 0x04034b50, 4);
        put(out, 10, 2); // version needed
        put(out, 0, 2);  // flags
        put(out, 0, 2);  // stored
        put(out, 0, 4);  // time, date
        put(out, crc, 4);
        put(out, quint32(data.size()), 4);
        put(out, quint32(data.size()), 4);
        put(out, quint32(name.size()), 2);
        put(out, 0, 2);
        out += name + data;
        put(table, 0x02014b50, 4);
        put(table, 20, 2);
        put(table, 10, 2);
        put(table, 0, 2);
        put(table, 0, 2);
        put(table, 0, 4);
        put(table, crc, 4);
        put(table, quint32(data.size()), 4);
        put(table, quint32(data.size()), 4);
        put(table, quint32(name.size()), 2);
        put(table, 0, 2); // extra
        put(table, 0, 2); // comment
        put(table, 0, 2); // disk
        put(table, 0, 2); // internal attributes
        put(table, 0, 4); // external attributes
        put(table, offset, 4);
        table += name;
    }
    const quint32 tableOffset = quint32(out.size());
    out += table;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, quint32(files.size()), 2);
    put(out, quint32(files.size()), 2);
    put(out, quint32(table.size()), 4);
    put(out, tableOffset, 4);
    put(out, 0, 2);
    return out;
}

