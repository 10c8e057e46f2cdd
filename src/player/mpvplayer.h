#pragma once

#include "accompanimentfinder.h"
#include "mpv/karaokestate.h"
#include "mpv/playbackstatus.h"
#include "mpv/requests.h"
#include "player/mediaplayer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <span>

struct mpv_handle;
struct mpv_event;
class VideoSurface;

// The program's player, built on libmpv. Names are always local file paths:
// play-list entries come from outside, so nothing here ever reaches the
// network, user configuration or scripts (see the option table).
//
// The GUI thread never waits on mpv: every call into it is asynchronous and
// what the program reads comes from values mpv reported. Loading is
// asynchronous too (see MediaPlayer for what reads while a file loads). A
// file that does not open within the give-up time, or that stops moving
// while mpv still waits for its data (storage that stopped answering), counts
// as unplayable; the mpv instance stuck in that read is set aside, never
// waited for, and a fresh one carries on.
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
        // mpv's audio-device; tests name one that does not exist.
        QByteArray audioDevice;
    };

    // A file that has not opened after this long, or has not moved for this
    // long while mpv waits for its data, counts as unplayable.
    static constexpr int giveUpMs = 5000;
    // An mpv instance that leaves a request unanswered this long is stuck.
    static constexpr int stuckMs = 3000;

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
    int audioTrack() const override { return shownTrack(m_karaoke, m_trackCount); }
    int audioTrackCount() const override { return m_trackCount; }
    void nextChannels() override;
    Channels channels() const override { return Channels(int(m_karaoke.channels)); }
    void setKey(int semitones) override;
    int key() const override { return m_karaoke.key; }
    void skip() override;
    void showText(const QString &text) override;
    bool toggleVoice() override;
    void setNextHint(const QString &name) override;
    void setLyricsShown(bool shown) override;
    bool lyricsShown() const override { return m_lyricsShown; }

    // True while a file is open and not paused or ended.
    bool isPlaying() const { return m_playback.isRunning(); }
    PlaybackStatus::Status status() const { return m_playback.status(); }
    // Waits up to ms for the mpv instances of destroyed players to be
    // destroyed in turn (on helper threads); true when none is left.
    static bool waitForRetired(int ms);
    // Frames mpv dropped (decoder and output) in the current file.
    qint64 droppedFrames() const;
    // For a .cdg in the list: the sound file of the same name beside it.
    // Reads storage: never on the window thread.
    static QString soundBesideGraphics(const QString &path);

private:
    using Status = PlaybackStatus::Status;
    using Event = PlaybackStatus::Event;
    // One row per observed mpv property; format is an mpv_format.
    struct Observed {
        const char *name;
        int format;
        void (MpvPlayer::*handler)(const void *data);
    };
    static std::span<const Observed> observedProperties();

    void startMpv();
    // blame: the storage that stopped delivering, if that is why.
    void setAside(bool resume, const QString &blame = {});
    void giveUp();
    void checkProgress();
    bool mayBeStuck() const;
    void command(const QList<QByteArray> &args, uint64_t kind = 0);
    void getProperty(const char *name, int format, uint64_t kind);
    // The storage a file lies on, from the table of mounts.
    static QString storageOf(const QString &path);
    void startCurrent();
    void checked(uint64_t ticket, const QString &path);
    // Whether a name is a regular file, asked on a helper thread.
    void checkOffThread(const QString &name, uint64_t ticket,
                        void (MpvPlayer::*answer)(uint64_t, const QString &));
    void loadFile(const QString &path);
    void hintChecked(uint64_t ticket, const QString &path);
    void appendHint();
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
    void onAudioPts(const void *data);
    void movedTo(const void *data); // the position as mpv reported it
    void onDuration(const void *data);
    void onEofReached(const void *data);
    void onPause(const void *data);
    void onCacheIdle(const void *data);
    void onFrameDrops(const void *data);
    void onDecoderDrops(const void *data);
    void markEnded();
    // Every change of the playback status; true when it changed.
    bool to(Event event);
    void setFlag(const char *name, bool value);
    void onVideoReady();
    static void onWakeup(void *self);

    // Karaoke (mpvkaraoke.cpp): state kept here, pushed to mpv by applyKaraoke()
    // as it changes and after each file loads; works as well on a fresh mpv.
    void setKaraokeOptions(mpv_handle *mpv) const; // before mpv_initialize
    bool karaokeEvent(const mpv_event &event);     // true for replies to karaoke requests
    void karaokeFileChanged();                     // another file became current
    void applyKaraoke();                           // brings mpv to m_karaoke
    KaraokeState m_karaoke;
    int m_trackCount = 0; // audio tracks of the loaded file
    // What the instance numbered m_appliedGeneration was given. Instances are
    // counted: a new one may get a freed one's address.
    KaraokeApplied m_applied;
    // Audio tracks the instance numbered m_mergeGeneration merges (see
    // mergeGraph), set in mpv's on_preloaded hook for each file it starts.
    int m_mergedTracks = 0;
    uint64_t m_mergeGeneration = 0;
    uint64_t m_preloadHook = 0; // on_preloaded hook to answer once the merge is set
    int mergedTracks() const { return m_mergeGeneration == m_generation ? m_mergedTracks : 0; }
    void onPreloaded(uint64_t hookId);
    // Listening for the singer in the current file.
    void onAccompanimentFound(quint64 ticket, const listen::Finding &finding);
    AccompanimentFinder m_finder;
    quint64 m_listenTicket = 0; // one per file made current
    bool m_listenAsked = false;
    bool m_voiceByHand = false; // 声道, 音轨 or 原唱/伴唱 pressed for this file
    listen::Finding m_found;
    // Lyrics beside the song and the picture of songs without one (mpvlyrics.cpp).
    static QString besideSong(const QString &path);
    void findBeside(const QString &name); // for the file made current
    void besideLoading();                 // each time mpv loads it
    void lyricsFileLoaded();
    void addLyrics();
    void addBackground();
    bool lyricsEvent(const mpv_event &event); // true for replies to its requests
    bool m_lyricsShown = true;
    uint64_t m_lyricsTicket = 0;
    QByteArray m_lyricsScript; // UTF-8, for the file loading or loaded
    bool m_lyricsFileLoaded = false;
    bool m_lyricsAdded = false;
    QString m_graphicsPath; // CD+G beside the song, once found
    bool m_graphicsAdded = false;
    bool m_backgroundAdded = false;
    bool m_needsBackground = false; // the file has no picture of its own
    bool m_soundPlays = false;      // to a real sound output
    bool m_besideKnown = false;     // what lies beside it has been looked for
    uint64_t m_appliedGeneration = 0;
    uint64_t m_generation = 0; // mpv instances started

    // Reply ids: the kind in the upper half, a running number below. Replies
    // of plain commands (kind 0) are only counted as answered.
    static constexpr uint64_t kLoadReply = uint64_t(1) << 32;
    static constexpr uint64_t kDurationReply = uint64_t(2) << 32;
    static constexpr uint64_t kRestartReply = uint64_t(3) << 32;
    static constexpr uint64_t kVideoTrackReply = uint64_t(4) << 32;
    static constexpr uint64_t kEofReply = uint64_t(5) << 32;
    static constexpr uint64_t kTrackListReply = uint64_t(6) << 32;
    static constexpr uint64_t kFilterReply = uint64_t(7) << 32;
    static constexpr uint64_t kSoundOutputReply = uint64_t(8) << 32;
    static constexpr uint64_t kPreloadTracksReply = uint64_t(9) << 32;
    static constexpr uint64_t kMergeReply = uint64_t(10) << 32;
    static constexpr uint64_t kPreloadDoneReply = uint64_t(11) << 32;
    static constexpr uint64_t kHintReply = uint64_t(12) << 32;
    // Hooks, by the userdata they were added with.
    static constexpr uint64_t kLoadHook = 0;
    static constexpr uint64_t kPreloadedHook = 1;

    Options m_options;
    mpv_handle *m_mpv = nullptr;
    QPointer<QWidget> m_widget;
    VideoSurface *m_surface = nullptr; // the interface of m_widget: use surface()
    // Null once the window has destroyed the widget.
    VideoSurface *surface() const { return m_widget.isNull() ? nullptr : m_surface; }
    QString m_fileName;
    QString m_loadPath;
    PlaybackStatus m_playback;
    int64_t m_entryId = 0;      // mpv's play-list entry for our file
    int64_t m_startedEntry = 0; // the entry mpv announced last
    double m_position = 0;
    double m_duration = 0;      // NaN while unknown
    bool m_closedAtEnd = false; // mpv unloaded the file when it ended
    bool m_seekPending = false;
    bool m_fileStarted = false; // mpv began our file (the one before has closed)
    bool m_openPaused = false;  // Pause() came while the file was loading
    uint64_t m_checks = 0;
    bool m_eofFlag = false; // mpv's eof-reached, as last reported
    double m_seekFrom = 0;
    qint64 m_frameDrops = 0;
    qint64 m_decoderDrops = 0;
    MpvRequests m_requests; // every request, and those not answered yet
    QElapsedTimer m_clock;
    qint64 m_loadStarted = 0; // when the current file began to load
    qint64 m_lastMove = 0;    // when the position last moved
    QTimer m_watch;
    uint64_t m_loadRequest = 0;      // reply id of the loadfile in flight
    bool m_loadReplyPending = false; // entry id not known yet
    uint64_t m_deferredHook = 0;     // on_load hook to answer once it is known
    uint64_t m_durationRequest = 0;  // the opened file's duration, asked for
    uint64_t m_restartRequest = 0;   // where a seek landed, asked for
    uint64_t m_eofRequest = 0;       // whether the just-opened file is at its end
    int m_volume = 100;
    // The next file as named, once known to be a file its path, the entry it
    // was queued behind in mpv's play list and its own entry there. mpv
    // opens it ahead and, at the end, goes on to it without a break in the
    // sound; the window then takes it over (see takeOver).
    QString m_hintName;
    QString m_hintPath;
    uint64_t m_hintChecks = 0;
    int64_t m_hintedEntry = 0;
    int64_t m_hintEntry = 0;
    uint64_t m_hintRequest = 0; // the append in flight
    // The queued file mpv is moving on to as the current one ends, while the
    // end is being reported: the window may name it next.
    struct HandOver {
        int64_t entry = 0;
        QString name, path;
    } m_handOver;
    void withdrawHint();
    void forgetHint();
    bool handsOver(const QString &name) const
    {
        return m_handOver.entry != 0 && m_handOver.name == name;
    }
    bool nameFile(const QString &name);
    void takeOver();
    void began(); // the current file is with mpv, loading
    // mpv goes on to the queued file by itself only with a real sound
    // output: its null output (no sound device) changes faster by loading.
    void soundOutputKnown(bool real);
    bool m_goesOn = false; // keep-open is "yes" in this instance
    std::atomic_bool m_drainQueued{false};
};
