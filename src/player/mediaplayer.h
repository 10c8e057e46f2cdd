#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The player the main window drives. Members keep the names the rest of the
// program uses for them. No member waits for the file or for storage. The
// contract:
//  - setFileName() makes a file the current media and stops whatever played,
//    even when the name is unchanged; it does not start playback. Until Play()
//    or Open() starts it, CurrentPosition() and Duration() read 0.
//  - Play() starts the current media (loading it when needed) or resumes it;
//    Pause() halts it where it is; Open(name) makes name current and plays it.
//    Both return at once; the file opens afterwards.
//  - While a file opens, and while the length of an open file is not known
//    (raw streams, pictures), Duration() reads NaN, so it never equals
//    CurrentPosition() and the file is not taken for ended; the time display
//    shows 0 for it.
//  - Once a file has played to its end, CurrentPosition() == Duration() exactly
//    (a file of unknown length then reads its final position for both); never
//    before, even where the file runs past a length it announced.
//  - A name that cannot be played (missing, empty, not media, a folder, a URL),
//    a file that has not opened within a give-up time, and one whose storage
//    stops answering while it plays leave nothing open: both read 0 and
//    nothing fails.
//  - PositionChange is raised when the position jumps (a seek), not while it
//    simply advances.
//  - ended is raised once when the current file has played to its end, once
//    CurrentPosition() == Duration() holds, and last: a slot may start
//    another file from there.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayer() override = default;

    virtual void setFileName(const QString &name) = 0;
    virtual QString FileName() const = 0;
    virtual void Open(const QString &name) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual double CurrentPosition() const = 0;
    virtual double Duration() const = 0;

    // Volume 0..100, clamped.
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;

    // Jumps to a position in seconds (raises PositionChange once done).
    virtual void seek(double seconds) = 0;

    // The widget the picture is drawn in; null for players without one.
    virtual QWidget *widget() = 0;
    // Gives the player's widget the keyboard.
    virtual void setFocus() = 0;

    // Karaoke. The singer's voice is switched by the audio track (files with a
    // vocal and an accompaniment track) or by the channel (one stereo track,
    // accompaniment on one side), or for an ordinary stereo song by removing
    // what both channels share. Track number and channels stay for the
    // following files; the key returns to 0 when another file becomes current.
    enum class Channels { Stereo, Left, Right, NoVocals };
    static constexpr int minKey = -6, maxKey = 6;
    virtual void nextAudioTrack() = 0;       // wraps; a one-track file keeps its track
    virtual int audioTrack() const = 0;      // 1-based, the one playing
    virtual int audioTrackCount() const = 0; // of the current file; 0 when unknown
    virtual void nextChannels() = 0;         // stereo, left, right, no vocals, stereo
    virtual Channels channels() const = 0;
    virtual void setKey(int semitones) = 0; // clamped to minKey..maxKey
    virtual int key() const = 0;
    // Moves the current file to its end: CurrentPosition() == Duration().
    virtual void skip() = 0;
    // A line of text over the picture for a moment.
    virtual void showText(const QString &text) = 0;
    // 原唱/伴唱: between the side that holds the accompaniment and the one
    // with the singer, as listening found them; on a song with neither,
    // 消原音 and back. Overrides listening for this song. True when the
    // accompaniment is on afterwards.
    virtual bool toggleVoice() { return false; }
    // The file likely to become current next, so the player may open it
    // ahead of time. Only a hint: what plays is still what setFileName() or
    // Open() names; another file becoming current forgets it.
    virtual void setNextHint(const QString &name) { Q_UNUSED(name); }
    // 歌词: lyrics and subtitles over the picture, shown or hidden for this
    // and the following files.
    virtual void setLyricsShown(bool shown) { Q_UNUSED(shown); }
    virtual bool lyricsShown() const { return false; }

signals:
    // A file's audio tracks are known; chosen is the track the listener
    // picked, which audioTrack() differs from when the file lacks it.
    void audioTracksKnown(int chosen);
    // Listening found where the singer is and switched to the accompaniment
    // by itself: form is listen::Finding::Form's value (Channels: 0 left,
    // 1 right; Tracks: 0-based track).
    void accompanimentFound(int form, int accompaniment);
    void PositionChange(double oldPosition, double newPosition);
    void ended();
};
