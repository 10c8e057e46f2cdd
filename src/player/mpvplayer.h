#pragma once

#include "player/mediaplayer.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <span>

struct mpv_handle;
struct mpv_event;
class VideoSurface;

// The program's player, built on libmpv. Names are always local file paths:
// play-list entries come from outside, so nothing here ever reaches the
// network, user configuration or scripts (see the option table in the .cpp).
//
// Loading is synchronous: Play() and Open() return once mpv has opened the
// file or refused it, so the position and duration never read 0 and 0 for a
// playable file that is still being opened. The one exception is the OpenGL
// widget, which cannot draw before it is first shown: a file played before
// then reads 0 and 0 until the widget is shown and the file is opened.
class MpvPlayer : public MediaPlayer {
    Q_OBJECT
public:
    struct Options {
        // vo=null ao=null: no picture, no sound and no widget (tests).
        bool nullOutput = false;
        // With nullOutput: play as fast as the files decode, not in real time.
        bool untimed = true;
        // No sound but still a picture (widget tests, machines without audio).
        bool nullAudio = false;
        // How the picture is drawn. Auto uses OpenGL on a graphics card and
        // mpv's software renderer where OpenGL itself is a software
        // rasterizer (cheaper there, as mpv's own window also finds).
        enum class Video { Auto, OpenGL, Software };
        Video video = Video::Auto;
        // Tests: sound goes to this file as raw 48 kHz stereo 16-bit samples.
        QString pcmFile;
    };

    explicit MpvPlayer(const Options &options, QObject *parent = nullptr);
    explicit MpvPlayer(QObject *parent = nullptr) : MpvPlayer(Options{}, parent) {}
    ~MpvPlayer() override;

    void setFileName(const QString &name) override;
    QString FileName() const override { return m_fileName; }
    void Open(const QString &name) override;
    void Play() override;
    void Pause() override;
    double CurrentPosition() const override;
    double Duration() const override;
    void setVolume(int volume) override;
    int volume() const override;
    void seek(double seconds) override;
    QWidget *widget() override;
    void setFocus() override;

    // Karaoke (mpvkaraoke.cpp).
    void nextAudioTrack() override;
    int audioTrack() const override
    {
        return m_trackCount > 0 && m_karaokeTrack > m_trackCount ? 1 : m_karaokeTrack;
    }
    int audioTrackCount() const override { return m_trackCount; }
    void nextChannels() override;
    Channels channels() const override { return m_channels; }
    void setKey(int semitones) override;
    int key() const override { return m_key; }
    void skip() override;
    void showText(const QString &text) override;

    // True while a file is open and not paused or ended.
    bool isPlaying() const;
    // Frames mpv dropped (decoder and output) in the current file.
    qint64 droppedFrames() const;

private:
    enum class State {
        Idle,    // nothing open
        Waiting, // Play() came before the video widget could draw
        Loading, // loadfile sent, waiting for mpv to open or refuse it
        Loaded,  // open, playing or paused
    };
    // One row per observed mpv property; format is an mpv_format.
    struct Observed {
        const char *name;
        int format;
        void (MpvPlayer::*handler)(const void *data);
    };
    static std::span<const Observed> observedProperties();

    void createMpv(const Options &options);
    void setupVideo(const Options &options);
    void startCurrent();
    void loadFile(const QString &path);
    void restartFromBeginning();
    void stopMpv();
    void resetPlayback();
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handleHook(uint64_t hookId);
    void handleLoadReply(const mpv_event &event);
    void handlePropertyReply(const mpv_event &event);
    void handleEndFile(int64_t entryId, int reason);
    void handlePlaybackRestart();
    void onTimePos(const void *data);
    void onDuration(const void *data);
    void onEofReached(const void *data);
    void markEnded();
    void setFlag(const char *name, bool value);
    double doubleProperty(const char *name, double fallback) const;
    void onVideoReady();
    static void onWakeup(void *self);

    // Karaoke (mpvkaraoke.cpp): state kept here, pushed to mpv by applyKaraoke()
    // after each file loads; works as well on a freshly made mpv.
    void setKaraokeOptions(const Options &options); // before mpv_initialize
    bool karaokeEvent(const mpv_event &event);      // true when the event was ours
    void karaokeFileChanged();                      // another file became current
    void applyKaraoke();
    void applyAudioFilters(int oldKey);
    void selectAudioTrack(int track);
    int m_karaokeTrack = 1; // chosen, 1-based
    int m_trackCount = 0;   // audio tracks of the loaded file
    Channels m_channels = Channels::Stereo;
    int m_key = 0;
    QByteArray m_appliedFilters;
    mpv_handle *m_karaokeMpv = nullptr; // the instance m_appliedFilters went to

    mpv_handle *m_mpv = nullptr;
    QPointer<QWidget> m_widget;
    VideoSurface *m_surface = nullptr; // the interface of m_widget
    QString m_fileName;
    QString m_loadPath;
    State m_state = State::Idle;
    int64_t m_entryId = 0;      // mpv's play-list entry for our file
    int64_t m_startedEntry = 0; // the entry mpv announced last
    double m_position = 0;
    double m_duration = 0;
    bool m_ended = false;
    bool m_closedAtEnd = false; // mpv unloaded the file when it ended
    bool m_seekPending = false;
    double m_seekFrom = 0;
    // loadfile runs asynchronously, so the GUI thread can draw the frames
    // mpv's output waits for while it switches files.
    uint64_t m_loads = 0;
    uint64_t m_loadRequest = 0;      // reply id of the loadfile in flight
    bool m_loadReplyPending = false; // entry id not known yet
    uint64_t m_deferredHook = 0;     // on_load hook to answer once it is known
    uint64_t m_durationRequest = 0;  // the opened file's duration, asked for
    uint64_t m_restarts = 0;
    uint64_t m_restartRequest = 0; // where a seek landed, asked for
    int m_volume = 100;
    std::atomic_bool m_drainQueued{false};
};
