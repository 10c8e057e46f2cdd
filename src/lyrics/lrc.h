#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Lyrics from an .lrc file: lines with the time each is sung, and for
// "enhanced" files the time of each word. Reading never fails: what cannot
// be read is left out.
namespace lyrics {

// A lyrics file is a few kilobytes; anything past these is not one.
constexpr qsizetype kMaxBytes = 1 << 20;
constexpr qsizetype kMaxLines = 5000;
constexpr qsizetype kMaxWords = 500; // per line; later tags join the last word
// Every time is clamped to [0, kMaxTimeMs], so sums and differences of them
// cannot overflow.
constexpr qint64 kMaxTimeMs = 24LL * 3600 * 1000;

struct Word {
    qint64 startMs = 0;
    QString text; // up to the next word's tag; may be empty (a pause)
};

struct Line {
    qint64 startMs = 0;
    // The text as shown. With word timings it is the words' text joined.
    QString text;
    // Empty when the line has no word timings.
    QList<Word> words;
    // Where a last word tag with no text after it ends the last word; -1 when
    // the line has none.
    qint64 endMs = -1;
};

struct Lyrics {
    QString title, artist;
    QList<Line> lines; // by start time; lines with equal times in file order
};

// The file's bytes as text: UTF-8 (with or without a byte-order mark),
// UTF-16 with a mark or plainly so from its NUL bytes, else GB18030 (which
// covers GBK, how Chinese Windows writes them).
QString decodeText(const QByteArray &bytes);

// Everything above kMaxBytes reads as no lyrics at all.
Lyrics parseLrc(const QByteArray &bytes);

} // namespace lyrics
