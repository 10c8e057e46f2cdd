#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The karaoke audio state and the mpv commands that carry its changes, as
// plain values: nothing here calls mpv, so every case can be checked alone.

// What the listener chose. Channels has MediaPlayer::Channels' values.
struct KaraokeState {
    enum class Channels { Stereo, Left, Right, NoVocals };
    int track = 1; // the chosen audio track, 1-based
    Channels channels = Channels::Stereo;
    int key = 0; // semitones
    bool operator==(const KaraokeState &) const = default;
};

// What one mpv instance has been given, as far as is known; a fresh
// instance has been given nothing.
struct KaraokeApplied {
    std::optional<QByteArray> filters; // the af chain; unknown after a refusal
    int track = 0;                     // the aid; 0 when it is to be sent again
    bool operator==(const KaraokeApplied &) const = default;
};

struct KaraokeCommand {
    // A refused Filters command leaves the chain unknown.
    enum class Kind { Filters, Track };
    Kind kind = Kind::Filters;
    QList<QByteArray> args;
    bool operator==(const KaraokeCommand &) const = default;
};

struct KaraokeStep {
    QList<KaraokeCommand> commands; // in the order to send them
    KaraokeApplied applied;         // what the instance has once they are sent
};

// Files with this many audio tracks play them all at once, merged side by
// side by mpv's lavfi-complex; the af chain then picks the chosen one, so a
// change of track is a change of filter: no decoder starts over and the
// sound does not jump. More tracks are switched by mpv's aid.
constexpr int kMaxMergedTracks = 4;

// How many tracks to merge for a file of that many audio tracks: 0 for none.
int tracksToMerge(int audioTracks);

// The lavfi-complex graph that merges that many tracks, each made stereo;
// empty for 0.
QByteArray mergeGraph(int merged);

// The af chain for a state: the chosen track when tracks are merged, one
// side on both speakers, then the key.
QByteArray audioFilters(const KaraokeState &state, int merged = 0);

// The track that plays: the chosen one when the file has it, else the first.
// trackCount 0: not known yet.
int shownTrack(const KaraokeState &state, int trackCount);

// Brings an instance that was given applied to the state to, for a file of
// trackCount audio tracks, merged tracks of them merged by lavfi-complex.
KaraokeStep karaokeCommands(const KaraokeApplied &applied, const KaraokeState &to, int trackCount,
                            int merged = 0);
