#pragma once

#include "player/mediaplayer.h"

#include <QStringList>

// A player without media: tests set position and duration by hand and read
// back the calls the program made.
class FakePlayer : public MediaPlayer {
    Q_OBJECT
public:
    using MediaPlayer::MediaPlayer;

    void setFileName(const QString &name) override;
    QString FileName() const override { return m_fileName; }
    void Open(const QString &name) override;
    void Play() override;
    void Pause() override;
    double CurrentPosition() const override { return position; }
    double Duration() const override { return duration; }
    void setVolume(int v) override { m_volume = qBound(0, v, 100); }
    int volume() const override { return m_volume; }
    void seek(double seconds) override;
    QWidget *widget() override { return nullptr; }
    void setFocus() override { calls << QStringLiteral("setFocus"); }

    // Plays the current file to its end, as a real player reports it: the
    // position reaches the duration, then ended is raised.
    void finish();

    // Karaoke: the same rules as the real player, with trackCount tracks.
    void nextAudioTrack() override;
    int audioTrack() const override { return m_track > trackCount ? 1 : m_track; }
    int audioTrackCount() const override { return trackCount; }
    void nextChannels() override;
    Channels channels() const override { return m_channels; }
    void setKey(int semitones) override;
    int key() const override { return m_key; }
    void skip() override;
    void showText(const QString &text) override { shownTexts << text; }
    void setLyricsShown(bool shown) override
    {
        calls << QStringLiteral("lyrics=%1").arg(int(shown));
        m_lyrics = shown;
    }
    bool lyricsShown() const override { return m_lyrics; }
    void setNextHint(const QString &name) override { hint = name; }
    bool toggleVoice() override
    {
        calls << QStringLiteral("toggleVoice");
        return m_accompaniment = !m_accompaniment;
    }

    double position = 0;
    double duration = 0;
    bool playing = false;
    QStringList calls; // "FileName=<name>", "Open=<name>", "Play", "Pause", ...
    int trackCount = 1;
    QStringList shownTexts;
    QString hint; // the next entry named last

private:
    QString m_fileName;
    int m_volume = 100;
    int m_track = 1;
    bool m_accompaniment = false;
    bool m_lyrics = true;
    Channels m_channels = Channels::Stereo;
    int m_key = 0;
};
