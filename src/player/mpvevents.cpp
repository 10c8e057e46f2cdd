// MpvPlayer: what mpv reports back.
#include "mpvplayer.h"

#include "mpv/mpvlog.h"

#include <QLoggingCategory>

#include <mpv/client.h>

namespace {
constexpr uint64_t kKindMask = MpvRequests::kKindMask;
} // namespace

// The one table of observed properties. An event's reply_userdata is its
// row's index + 1; 0 belongs to the hook.
std::span<const MpvPlayer::Observed> MpvPlayer::observedProperties()
{
    static const Observed table[] = {
        {"time-pos", MPV_FORMAT_DOUBLE, &MpvPlayer::onTimePos},
        // CD+G graphics hold their time still between drawings; the sound
        // goes on.
        {"audio-pts", MPV_FORMAT_DOUBLE, &MpvPlayer::onAudioPts},
        {"duration", MPV_FORMAT_DOUBLE, &MpvPlayer::onDuration},
        {"eof-reached", MPV_FORMAT_FLAG, &MpvPlayer::onEofReached},
        {"pause", MPV_FORMAT_FLAG, &MpvPlayer::onPause},
        // False while the demuxer waits for file data.
        {"demuxer-cache-idle", MPV_FORMAT_FLAG, &MpvPlayer::onCacheIdle},
        {"frame-drop-count", MPV_FORMAT_INT64, &MpvPlayer::onFrameDrops},
        {"decoder-frame-drop-count", MPV_FORMAT_INT64, &MpvPlayer::onDecoderDrops},
    };
    return table;
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    if (karaokeEvent(event) || lyricsEvent(event)) {
        m_requests.answered(event.reply_userdata);
        return;
    }
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        m_requests.answered(event.reply_userdata);
        handleLoadReply(event);
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        m_requests.answered(event.reply_userdata);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        m_requests.answered(event.reply_userdata);
        handlePropertyReply(event);
        break;
    case MPV_EVENT_START_FILE: {
        m_startedEntry = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        m_fileStarted = true;
        // Anything but our own entry comes from a play-list inside the file.
        if (!m_loadReplyPending && (m_startedEntry != m_entryId || m_entryId == 0))
            command({"stop"});
        else
            appendHint();
        break;
    }
    case MPV_EVENT_HOOK:
        handleHook(static_cast<const mpv_event_hook *>(event.data)->id);
        break;
    case MPV_EVENT_FILE_LOADED:
        if (m_startedEntry == m_entryId && m_entryId != 0)
            lyricsFileLoaded();
        // Open once the duration is known, asked for without waiting.
        if (m_playback.status() == Status::Loading && m_startedEntry == m_entryId &&
            !m_durationRequest)
            getProperty("duration", MPV_FORMAT_DOUBLE, kDurationReply);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        handleEndFile(end->playlist_entry_id, end->reason);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        handlePlaybackRestart();
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto table = observedProperties();
        const uint64_t row = event.reply_userdata;
        if (row >= 1 && row <= table.size()) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            const void *data = property->format == MPV_FORMAT_NONE ? nullptr : property->data;
            (this->*table[row - 1].handler)(data);
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        qCInfo(lcMpv).noquote() << message->prefix << QString::fromUtf8(message->text).trimmed();
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::handleHook(uint64_t hookId)
{
    if (m_loadReplyPending) {
        m_deferredHook = hookId;
        return;
    }
    // on_load runs before mpv opens anything. Entries that a play-list file
    // expanded into are stopped here, before they can reach the network.
    if (m_entryId == 0 || m_startedEntry != m_entryId)
        command({"stop"});
    // mpv waits in its hook loop for this, with its core free.
    mpv_hook_continue(m_mpv, hookId);
}

void MpvPlayer::handleEndFile(int64_t entryId, int reason)
{
    if (entryId != m_entryId || m_entryId == 0)
        return;
    if (m_playback.status() == Status::Loading) {
        // Refused (not media, a play-list, ...): nothing stays open.
        resetPlayback();
        stopMpv();
        to(Event::Fail);
        return;
    }
    if (!m_playback.isOpen())
        return;
    if (reason == MPV_END_FILE_REASON_EOF || reason == MPV_END_FILE_REASON_ERROR) {
        // keep-open holds the file when nothing is queued behind it; some
        // inputs end regardless.
        m_closedAtEnd = true;
        // With a file queued, mpv is going on to it, its sound following
        // on: whoever hears of the end may name it next (setFileName, Open).
        if (reason == MPV_END_FILE_REASON_EOF && m_hintEntry != 0 && m_hintedEntry == m_entryId)
            m_handOver = {m_hintEntry, m_hintName, m_hintPath};
        markEnded();
        if (m_handOver.entry != 0) {
            // Not taken: nothing plays on that was not asked for.
            m_handOver = {};
            forgetHint();
            command({"stop"});
        }
    } else {
        resetPlayback();
    }
}

void MpvPlayer::handlePlaybackRestart()
{
    if (!m_playback.isOpen() || !m_seekPending)
        return;
    // Where the seek landed, asked for without blocking on mpv's core.
    getProperty("time-pos", MPV_FORMAT_DOUBLE, kRestartReply);
}

void MpvPlayer::handlePropertyReply(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool ok = event.error >= 0 && property;
    const bool isDouble = ok && property->format == MPV_FORMAT_DOUBLE;
    const double value = isDouble ? *static_cast<const double *>(property->data) : 0;
    if (m_durationRequest && event.reply_userdata == m_durationRequest) {
        m_durationRequest = 0;
        if (m_playback.status() != Status::Loading)
            return;
        // 0 or unavailable: not known (raw streams, pictures) until the end.
        m_duration = qMax(0.0, value);
        m_position = 0;
        to(Event::Opened);
        m_lastMove = m_clock.elapsed();
        // A short file may have reached its end before this answer came,
        // while it was not yet counted as open.
        getProperty("eof-reached", MPV_FORMAT_FLAG, kEofReply);
    } else if (m_eofRequest && event.reply_userdata == m_eofRequest) {
        m_eofRequest = 0;
        if (ok && property->format == MPV_FORMAT_FLAG)
            onEofReached(property->data);
    } else if (m_restartRequest && event.reply_userdata == m_restartRequest) {
        m_restartRequest = 0;
        if (!m_playback.isOpen() || !m_seekPending)
            return;
        if (isDouble)
            m_position = value;
        m_seekPending = false;
        // Landed at the end: paused, mpv does not report it as reached.
        if (m_eofFlag || (isDouble && m_duration > 0 && value >= m_duration))
            markEnded();
        // Last: a slot may well load another file from here.
        emit PositionChange(m_seekFrom, CurrentPosition());
    } else if ((event.reply_userdata & kKindMask) == kVideoTrackReply && ok &&
               property->format == MPV_FORMAT_STRING && m_playback.isOpen()) {
        // The option still says "auto" with the track off, so it has to
        // change for mpv to pick the track again.
        if (qstrcmp(*static_cast<char **>(property->data), "no") == 0) {
            for (const char *value : {"no", "auto"}) {
                const char *text = value;
                m_requests.setProperty("vid", MPV_FORMAT_STRING, &text);
            }
        }
    }
}

void MpvPlayer::onTimePos(const void *data)
{
    if (!m_graphicsAdded)
        movedTo(data);
}

void MpvPlayer::onAudioPts(const void *data)
{
    if (m_graphicsAdded)
        movedTo(data);
}

void MpvPlayer::movedTo(const void *data)
{
    if (!m_playback.isOpen() || !data)
        return;
    const double position = *static_cast<const double *>(data);
    if (position != m_position)
        m_lastMove = m_clock.elapsed();
    m_position = position;
}

void MpvPlayer::onDuration(const void *data)
{
    if (m_playback.isOpen() && m_playback.status() != Status::Ended)
        m_duration = data ? qMax(0.0, *static_cast<const double *>(data)) : 0;
}

void MpvPlayer::onEofReached(const void *data)
{
    m_eofFlag = data && *static_cast<const int *>(data);
    if (m_playback.isOpen() && m_eofFlag && !m_seekPending)
        markEnded();
}

void MpvPlayer::onPause(const void *data)
{
    if (data)
        to(*static_cast<const int *>(data) ? Event::Pause : Event::Resume);
    m_lastMove = m_clock.elapsed();
}

void MpvPlayer::onCacheIdle(const void *data)
{
    // Unavailable (no file, no demuxer thread): nothing is being waited for.
    to(!data || *static_cast<const int *>(data) ? Event::DataFlow : Event::DataWait);
    m_lastMove = m_clock.elapsed();
}

void MpvPlayer::onFrameDrops(const void *data)
{
    m_frameDrops = data ? *static_cast<const int64_t *>(data) : 0;
}

void MpvPlayer::onDecoderDrops(const void *data)
{
    m_decoderDrops = data ? *static_cast<const int64_t *>(data) : 0;
}
