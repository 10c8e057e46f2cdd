#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <cstdint>

struct mpv_handle;

// Every request the player makes of an mpv instance, all asynchronous, so
// no caller ever waits on mpv's core. Each gets a reply id: its kind in the
// upper 32 bits, a running number below. The requests mpv has not answered
// yet are kept with the time each was sent: an instance that leaves one
// unanswered for long is stuck, whatever the request was.
class MpvRequests {
public:
    static constexpr uint64_t kKindMask = ~uint64_t(0xffffffff);

    MpvRequests() { m_clock.start(); }

    // Requests go to this instance from now on; nothing is pending.
    void setHandle(mpv_handle *mpv);
    mpv_handle *handle() const { return m_mpv; }

    // Each returns the reply id, or 0 when there is no instance or mpv
    // refused the request at once (then no reply comes).
    uint64_t command(const QList<QByteArray> &args, uint64_t kind = 0);
    uint64_t getProperty(const char *name, int format, uint64_t kind = 0);
    uint64_t setProperty(const char *name, int format, void *data, uint64_t kind = 0);

    // A reply came.
    void answered(uint64_t id) { m_pending.remove(id); }
    // How long the oldest unanswered request has waited, in ms; -1 for none.
    qint64 oldestWaitMs() const;

private:
    uint64_t next(uint64_t kind);
    uint64_t sent(uint64_t id, int result);

    mpv_handle *m_mpv = nullptr;
    QHash<uint64_t, qint64> m_pending; // reply id -> when sent
    uint64_t m_count = 0;
    QElapsedTimer m_clock;
};
