/*
 * Imitates playback by changing plain fields and noting commands in `calls` for a test to compare.
 * No clock runs: position moves only when a method here or the test sets it.
 */
#include "fakeplayer.h"

void FakePlayer::setFileName(const QString &name)
{
    m_fileName = name;
    m_key = 0;
    position = duration = 0;
    playing = false;
    calls << QStringLiteral("FileName=") + name;
}

void FakePlayer::Open(const QString &name)
{
    // Position and duration stay as the test set them, unlike in setFileName().
    m_fileName = name;
    m_key = 0;
    playing = true;
    calls << QStringLiteral("Open=") + name;
}

void FakePlayer::Play()
{
    playing = true;
    calls << QStringLiteral("Play");
}

void FakePlayer::Pause()
{
    playing = false;
    calls << QStringLiteral("Pause");
}

void FakePlayer::seek(double seconds)
{
    const double old = position;
    position = seconds;
    emit PositionChange(old, seconds);
}

void FakePlayer::finish()
{
    // Without a length the song would end at position 0.
    if (duration <= 0)
        duration = 1;
    position = duration;
    playing = false;
    emit ended();
}

void FakePlayer::nextAudioTrack()
{
    // Goes round from 1: with three tracks 1, 2, 3, then 3 % 3 + 1 = 1.
    if (trackCount > 1)
        m_track = audioTrack() % trackCount + 1;
    calls << QStringLiteral("nextAudioTrack");
}

void FakePlayer::nextChannels()
{
    m_channels = Channels((int(m_channels) + 1) % 4);
    calls << QStringLiteral("nextChannels");
}

void FakePlayer::setKey(int semitones)
{
    // The clamped key is what gets noted, not the one asked for.
    m_key = qBound(minKey, semitones, maxKey);
    calls << QStringLiteral("key=%1").arg(m_key);
}

void FakePlayer::skip()
{
    position = duration;
    calls << QStringLiteral("skip");
}
