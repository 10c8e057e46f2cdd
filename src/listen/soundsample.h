#pragma once

#include <QString>

#include <vector>

// The first stretch of a file's sound, decoded for listening: every audio
// track (up to kMaxTracks) as its left and right channel, resampled to
// kRate. Plain decoding through FFmpeg's libraries; no player is involved.
namespace listen {

constexpr int kRate = 8000;
constexpr int kMaxTracks = 4;

struct Track {
    std::vector<float> left, right; // a mono track has both the same
};

struct SoundSample {
    std::vector<Track> tracks;
    bool ok = false; // false: not readable as media with sound
};

// Decodes up to seconds of every audio track of path (its bytes as the file
// system takes them). Blocks on the file: call it off the window thread.
SoundSample readSoundSample(const QByteArray &path, double seconds);

} // namespace listen
