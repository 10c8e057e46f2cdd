#pragma once

#include "lyrics/lrc.h"

#include <QByteArray>
#include <QString>

// Lyrics as an ASS subtitle script (UTF-8) for libass to draw over the
// picture the way a karaoke machine does: the line being sung near the
// bottom, filling with colour as it is sung, the line after it smaller just
// below, and the title and artist before the first line.
namespace lyrics {

// The script's own coordinates, whatever the picture's size.
constexpr int kPlayResX = 1280;
constexpr int kPlayResY = 720;

// Held after the last line when neither the song's length nor the end of
// its last word is known.
constexpr qint64 kLastLineMs = 5000;
// How long the last line stays once its last word is sung.
constexpr qint64 kAfterLastWordMs = 1500;
// How early a line after a pause shows as the coming line.
constexpr qint64 kLeadMs = 3000;

// durationMs is the song's length, 0 when not known.
QByteArray toAss(const Lyrics &lyrics, qint64 durationMs);

// Text made safe for an event or a header: no '{', '}' (full-width forms
// instead), no '\' that libass would read as a tag (a word joiner after it),
// no line breaks or other control characters (spaces), no lone surrogates.
QString escapeAssText(const QString &text);

// "h:mm:ss.cc".
QString assTime(qint64 ms);

} // namespace lyrics
