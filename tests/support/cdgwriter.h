#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>

#include <array>
#include <cmath>

// CD+G graphics written by the tests themselves, so MP3+G songs can be made
// while a test runs. The stream is 24-byte packets, 300 a second; a packet's
// time is its place in the file. Only what songs need to change the picture:
// the colour table, a whole-screen fill, the border and tile blocks.
class CdgWriter {
public:
    static constexpr int kPacketsPerSecond = 300;
    static constexpr int kPacketSize = 24;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 216;
    static constexpr int kTileWidth = 6;
    static constexpr int kTileHeight = 12;
    // The picture proper, inside a border of one tile.
    static QRect visibleArea() { return QRect(kTileWidth, kTileHeight, 288, 192); }

    // Loads up to 16 colours (4 bits a channel: the low bits are dropped);
    // entries not given are black. Both halves of the table are sent.
    void setPalette(const QList<QColor> &colours)
    {
        for (int half = 0; half < 2; ++half) {
            Data data{};
            for (int i = 0; i < 8; ++i) {
                const int index = half * 8 + i;
                const QColor c = index < colours.size() ? colours[index] : QColor(Qt::black);
                const int r = c.red() >> 4, g = c.green() >> 4, b = c.blue() >> 4;
                data[2 * i] = quint8((r << 2) | (g >> 2));
                data[2 * i + 1] = quint8(((g & 3) << 4) | b);
            }
            packet(half == 0 ? kLoadColoursLow : kLoadColoursHigh, data);
        }
    }

    // The whole screen, border too, in one colour (memory preset).
    void clear(int colour) { packet(kMemoryPreset, Data{quint8(colour & 15), 0}); }

    void border(int colour) { packet(kBorderPreset, Data{quint8(colour & 15)}); }

    // Fills pixels with one colour, a tile block per packet from the top left,
    // so a large area takes a while, as on a disc. The rectangle is widened
    // to whole tiles and kept on the screen.
    void fillRect(int colour, const QRect &pixels)
    {
        const QRect r = pixels.intersected(QRect(0, 0, kWidth, kHeight));
        if (r.isEmpty())
            return;
        for (int row = r.top() / kTileHeight; row <= r.bottom() / kTileHeight; ++row)
            for (int column = r.left() / kTileWidth; column <= r.right() / kTileWidth; ++column)
                tile(row, column, colour, colour, {});
    }

    // One 6x12 tile: a set bit in a row mask (bit 5 leftmost) takes colour1,
    // the others colour0. XOR mixes the indexes with what is there.
    void tile(int row, int column, int colour0, int colour1,
              const std::array<quint8, kTileHeight> &masks, bool xorMode = false)
    {
        Data data{quint8(colour0 & 15), quint8(colour1 & 15), quint8(row & 31),
                  quint8(column & 63)};
        for (int y = 0; y < kTileHeight; ++y)
            data[4 + y] = masks[y];
        packet(xorMode ? kTileXor : kTileNormal, data);
    }

    // Empty packets up to the given time; what follows is shown from then on.
    // A time already passed changes nothing.
    void at(double seconds)
    {
        const qsizetype packets = qsizetype(std::llround(seconds * kPacketsPerSecond));
        if (packets * kPacketSize > m_bytes.size())
            m_bytes.append(packets * kPacketSize - m_bytes.size(), '\0');
    }

    // When the next packet is shown.
    double now() const { return double(m_bytes.size() / kPacketSize) / kPacketsPerSecond; }

    QByteArray bytes() const { return m_bytes; }

private:
    using Data = std::array<quint8, 16>;
    enum Instruction : quint8 {
        kMemoryPreset = 1,
        kBorderPreset = 2,
        kTileNormal = 6,
        kLoadColoursLow = 30,
        kLoadColoursHigh = 31,
        kTileXor = 38,
    };
    static constexpr quint8 kGraphics = 0x09;

    void packet(quint8 instruction, const Data &data)
    {
        char p[kPacketSize] = {};
        p[0] = char(kGraphics);
        p[1] = char(instruction);
        // Parity bytes stay zero: players do not check them.
        for (int i = 0; i < 16; ++i)
            p[4 + i] = char(data[i] & 0x3F);
        m_bytes.append(p, kPacketSize);
    }

    QByteArray m_bytes;
};
