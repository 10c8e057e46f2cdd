#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

class QTemporaryDir;

// Media for tests, made when the test runs with the ffmpeg command.
namespace TestMedia {

// True when the ffmpeg command can be run.
bool ffmpegAvailable();

// Writes a clip of one solid colour (and a tone of toneHz when withAudio) into dir and
// returns its absolute path, or an empty string when ffmpeg failed. The
// container follows the name's extension: .mpg gets MPEG-2 video with MP2
// sound, anything else ffmpeg's own MPEG-4 video with AAC (.mp4) or MP2.
QString makeClip(const QTemporaryDir &dir, const QString &name, double seconds,
                 const QColor &colour = Qt::red, bool withAudio = true,
                 const QSize &size = QSize(320, 240), int toneHz = 440);

// Writes a file of another kind met in play lists, chosen by the name's
// extension: a raw stream of unknown length (.h264, .m2v, .mpv), sound only
// (.mp3, .wav, .flac: a tone), or a picture (.png; seconds are ignored).
// Returns its absolute path, or an empty string when ffmpeg failed.
QString makeMedia(const QTemporaryDir &dir, const QString &name, double seconds);

// Writes bytes to a file in dir and returns its absolute path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

// Bytes that no demuxer takes for media (fixed seed, so runs repeat).
QByteArray noiseBytes(int size);

} // namespace TestMedia
