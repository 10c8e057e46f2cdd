#include "fakeplayer.h"

void FakePlayer::setFileName(const QString &name)
{
    m_fileName = name;
    position = duration = 0;
    playing = false;
    calls << QStringLiteral("FileName=") + name;
}

void FakePlayer::Open(const QString &name)
{
    m_fileName = name;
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
    if (duration <= 0)
        duration = 1;
    position = duration;
    playing = false;
    emit ended();
}
