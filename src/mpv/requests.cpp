/*
 * Sends mpv commands and property reads and writes without blocking. Each request takes an id from
 * next(), gives it to mpv and passes it with mpv's result to sent(), which notes the time. The
 * entry stays until answered() removes it, and oldestWaitMs() works from what is left.
 */
#include "requests.h"

#include <mpv/client.h>

#include <vector>

void MpvRequests::setHandle(mpv_handle *mpv)
{
    m_mpv = mpv;
    m_pending.clear();
}

uint64_t MpvRequests::next(uint64_t kind)
{
    // The count is cut to 32 bits so that it can't spill into the kind: kind 0x200000000 with
    // count 5 gives 0x200000005.
    return (kind & kKindMask) | (++m_count & 0xffffffff);
}

uint64_t MpvRequests::sent(uint64_t id, int result)
{
    if (result < 0)
        return 0;
    m_pending.insert(id, m_clock.elapsed());
    return id;
}

uint64_t MpvRequests::command(const QList<QByteArray> &args, uint64_t kind)
{
    if (!m_mpv)
        return 0;
    std::vector<const char *> argv;
    argv.reserve(size_t(args.size()) + 1);
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    // mpv finds the end of the arguments by this null.
    argv.push_back(nullptr);
    const uint64_t id = next(kind);
    return sent(id, mpv_command_async(m_mpv, id, argv.data()));
}

uint64_t MpvRequests::getProperty(const char *name, int format, uint64_t kind)
{
    if (!m_mpv)
        return 0;
    const uint64_t id = next(kind);
    return sent(id, mpv_get_property_async(m_mpv, id, name, mpv_format(format)));
}

uint64_t MpvRequests::setProperty(const char *name, int format, void *data, uint64_t kind)
{
    if (!m_mpv)
        return 0;
    const uint64_t id = next(kind);
    return sent(id, mpv_set_property_async(m_mpv, id, name, mpv_format(format), data));
}

qint64 MpvRequests::oldestWaitMs() const
{
    qint64 oldest = -1;
    const qint64 now = m_clock.elapsed();
    for (const qint64 at : m_pending)
        oldest = qMax(oldest, now - at);
    return oldest;
}
