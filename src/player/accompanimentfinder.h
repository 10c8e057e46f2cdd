#pragma once

#include "listen/accompaniment.h"

#include <QObject>
#include <QString>


// Listens to files for where the singer is, one at a time on a thread of
// its own, so the window never waits for it. Bounded: one file is read at
// a time and only the newest request waits behind it; a read that has not
// come back in its time is given up (its thread may stay stuck on dead
// storage, and then nothing more is read).
class AccompanimentFinder : public QObject {
    Q_OBJECT
public:
    explicit AccompanimentFinder(QObject *parent = nullptr);
    ~AccompanimentFinder() override;

    // Listens to the file at path (its bytes); found() follows with ticket.
    void find(const QByteArray &path, quint64 ticket);
    // Forgets every request: no found() for them.
    void cancel();

    static constexpr double kSeconds = 45; // of sound listened to
    static constexpr int kGiveUpMs = 10000;

signals:
    void found(quint64 ticket, const listen::Finding &finding);

private:
    void start(const QByteArray &path, quint64 ticket);
    void finished(quint64 ticket, const listen::Finding &finding, bool inTime);
    QByteArray m_waitingPath;
    quint64 m_waitingTicket = 0;
    quint64 m_wanted = 0; // the newest ticket asked for
    bool m_busy = false;
};
