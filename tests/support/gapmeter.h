#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest wait between ticks of a 10 ms timer on the window thread: how
// long the window did not answer.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            worst = qMax(worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worst = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};
