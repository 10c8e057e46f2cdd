/*
 * Folds the player's events into a single status. apply() moves between statuses and remembers the
 * pause and data flags even while no file is open; running() turns those flags into a status when
 * a file opens or restarts. Wait, Opened, End and Restart count only from the statuses they can
 * follow, so an Opened that arrives after Stop changes nothing.
 */
#include "playbackstatus.h"

using Status = PlaybackStatus::Status;
using Event = PlaybackStatus::Event;

bool PlaybackStatus::isOpen() const
{
    switch (m_status) {
    case Status::Playing:
    case Status::Paused:
    case Status::Stalled:
    case Status::Ended:
        return true;
    default:
        return false;
    }
}

bool PlaybackStatus::isOpening() const
{
    return m_status == Status::Checking || m_status == Status::Waiting ||
           m_status == Status::Loading;
}

Status PlaybackStatus::running() const
{
    // Pause outranks missing data: with both flags set the status is Paused, and Resume then gives
    // Stalled until DataFlow.
    if (m_paused)
        return Status::Paused;
    return m_dataWait ? Status::Stalled : Status::Playing;
}

bool PlaybackStatus::apply(Event event)
{
    const Status from = m_status;
    // Whether an open file's status follows mpv's pause and data flags.
    const bool follows = isOpen() && from != Status::Ended;
    switch (event) {
    case Event::Check:
        m_status = Status::Checking;
        break;
    case Event::Wait:
        if (from == Status::Checking)
            m_status = Status::Waiting;
        break;
    case Event::Load:
        m_status = Status::Loading;
        break;
    case Event::Opened:
        if (from == Status::Loading)
            m_status = running();
        break;
    case Event::Fail:
        m_status = Status::Failed;
        break;
    case Event::Stop:
        m_status = Status::Idle;
        break;
    case Event::Pause:
    case Event::Resume:
        // Kept even when the status stays put: Pause during Loading changes nothing visible, but
        // Opened then gives Paused.
        m_paused = event == Event::Pause;
        if (follows)
            m_status = running();
        break;
    case Event::DataWait:
    case Event::DataFlow:
        m_dataWait = event == Event::DataWait;
        if (follows)
            m_status = running();
        break;
    case Event::End:
        if (isOpen())
            m_status = Status::Ended;
        break;
    case Event::Restart:
        if (from == Status::Ended)
            m_status = running();
        break;
    case Event::NewInstance:
        // Only here are the flags cleared; Stop and Load carry them over to the next file.
        m_paused = false;
        m_dataWait = false;
        m_status = Status::Idle;
        break;
    }
    return m_status != from;
}

const char *PlaybackStatus::name(Status status)
{
    // Indexed by the enum's value, so the order must match Status.
    static const char *const names[] = {"idle",   "checking", "waiting", "loading", "playing",
                                        "paused", "stalled",  "ended",   "failed"};
    return names[int(status)];
}
