#pragma once

#include "soundsample.h"

#include <QMetaType>
#include <QString>

// Where the singer is, found by listening. Where one side (a channel or a
// track) is the accompaniment and another is the same accompaniment with
// the voice, their difference is the voice alone: it is uncorrelated with
// the accompaniment side, it carries exactly the extra energy of the voice
// side, it pauses between phrases, and it is voiced (a pitch between 80
// and 400 Hz). An ordinary stereo song has no such pair: the difference of
// its channels is the accompaniment's own spread, correlated with both.
namespace listen {

struct Finding {
    enum class Form {
        Unsure,   // nothing claimed
        Ordinary, // one stereo track with no accompaniment side
        Channels, // one channel the accompaniment, the other with the voice
        Tracks,   // one track the accompaniment, another with the voice
    };
    Form form = Form::Unsure;
    int accompaniment = -1; // Channels: 0 left, 1 right; Tracks: 0-based
    int voice = -1;
    QString why; // the figures behind it, for the log
    bool operator==(const Finding &other) const
    {
        return form == other.form && accompaniment == other.accompaniment &&
               voice == other.voice;
    }
};

// What the pair (a, b) is, measured over the loud part of both.
struct PairFigures {
    bool same = false;       // no difference worth the name
    double extra = 0;        // (energy a - energy b) / energy (a - b)
    double withA = 0;        // correlation of a with a - b
    double withB = 0;        // correlation of b with a - b
    double paused = 0;       // share of loud frames where a - b is near silent
    double voiced = 0;       // share of the difference's active frames with a pitch
    int loudFrames = 0;
};

PairFigures comparePair(const std::vector<float> &a, const std::vector<float> &b);

// +1: a is b with a voice; -1: b is a with a voice; 0: neither for sure.
int voiceSide(const PairFigures &figures);
// Both sides carry parts of their own: no accompaniment side.
bool ownParts(const PairFigures &figures);

Finding findAccompaniment(const SoundSample &sample);

} // namespace listen

Q_DECLARE_METATYPE(listen::Finding)
