// Karaoke controls of the mpv player: vocal switch by audio track or by
// channel, key change, skip. Every call into mpv here is asynchronous.

#include "mpvplayer.h"

#include <QFile>
#include <QLoggingCategory>

#include <mpv/client.h>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

namespace {

// Reply ids of our own async calls, apart from the player's other ranges.
constexpr uint64_t kKaraokeBase = uint64_t(9) << 32;
constexpr uint64_t kTrackListReply = kKaraokeBase + 1;
constexpr uint64_t kFilterReply = kKaraokeBase + 2;
constexpr uint64_t kPitchReply = kKaraokeBase + 3;

// The channel filter makes any layout stereo first, so a mono or surround
// file takes it too, then puts one side on both speakers.
QByteArray channelFilter(MediaPlayer::Channels channels)
{
    switch (channels) {
    case MediaPlayer::Channels::Left:
        return "@qs-channels:lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=c0|c1=c0]";
    case MediaPlayer::Channels::Right:
        return "@qs-channels:lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=c1|c1=c1]";
    case MediaPlayer::Channels::Stereo:
        break;
    }
    return {};
}

QByteArray keyFilter(int key)
{
    if (key == 0)
        return {};
    // Rubber Band changes the pitch and keeps the tempo. Its short window
    // costs less than half the CPU of the standard one, which took as much
    // as decoding a 720p video.
    const double scale = std::pow(2.0, key / 12.0);
    return "@qs-key:rubberband=window=short:pitch-scale=" + QByteArray::number(scale, 'f', 6);
}

int countAudioTracks(const mpv_node &list)
{
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return 0;
    int count = 0;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &track = list.u.list->values[i];
        if (track.format != MPV_FORMAT_NODE_MAP)
            continue;
        for (int k = 0; k < track.u.list->num; ++k) {
            const mpv_node &value = track.u.list->values[k];
            if (qstrcmp(track.u.list->keys[k], "type") == 0 && value.format == MPV_FORMAT_STRING &&
                qstrcmp(value.u.string, "audio") == 0)
                ++count;
        }
    }
    return count;
}

} // namespace

void MpvPlayer::setKaraokeOptions(mpv_handle *mpv) const
{
    const Options &options = m_options;
    // The on-screen text is shown with its own level (see showText), so the
    // picture stays clean otherwise; Chinese needs a font that has it.
    mpv_set_option_string(mpv, "osd-font", "WenQuanYi Zen Hei");
    mpv_set_option_string(mpv, "osd-font-size", "55");
    mpv_set_option_string(mpv, "osd-border-size", "2.5");
    if (options.pcmFile.isEmpty())
        return;
    const QByteArray file = QFile::encodeName(options.pcmFile);
    mpv_set_option_string(mpv, "ao", "pcm");
    mpv_set_option_string(mpv, "ao-pcm-file", file.constData());
    mpv_set_option_string(mpv, "ao-pcm-waveheader", "no");
    mpv_set_option_string(mpv, "audio-format", "s16");
    mpv_set_option_string(mpv, "audio-channels", "stereo");
    mpv_set_option_string(mpv, "audio-samplerate", "48000");
}

// ---- commands ----

void MpvPlayer::nextAudioTrack()
{
    if (m_trackCount < 2)
        return;
    const int shown = m_karaokeTrack <= m_trackCount ? m_karaokeTrack : 1;
    m_karaokeTrack = shown % m_trackCount + 1;
    selectAudioTrack(m_karaokeTrack);
}

void MpvPlayer::nextChannels()
{
    m_channels = Channels((int(m_channels) + 1) % 3);
    applyAudioFilters(m_key);
}

void MpvPlayer::setKey(int semitones)
{
    const int old = m_key;
    m_key = qBound(minKey, semitones, maxKey);
    if (m_key != old)
        applyAudioFilters(old);
}

void MpvPlayer::skip()
{
    if (m_state != State::Loaded || m_ended || !m_mpv)
        return;
    // Ended as if played out: the advance sees position == duration, and
    // Play() starts the file again from its beginning.
    const char *command[] = {"seek", "100", "absolute-percent+exact", nullptr};
    mpv_command_async(m_mpv, 0, command);
    // Last: the end may start the next file at once, which this seek must
    // not reach.
    markEnded();
}

void MpvPlayer::showText(const QString &text)
{
    if (!m_mpv)
        return;
    // Level 0: shown although the player's OSD level hides everything else.
    const QByteArray utf8 = text.toUtf8();
    const char *command[] = {"show-text", utf8.constData(), "2000", "0", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

// ---- pushing the state to mpv ----

void MpvPlayer::karaokeFileChanged()
{
    const int old = m_key;
    m_key = 0;
    m_trackCount = 0;
    if (!m_mpv)
        return;
    applyAudioFilters(old);
    // The chosen number goes to the next file; one without it gets its
    // first track once its tracks are known.
    selectAudioTrack(m_karaokeTrack);
}

void MpvPlayer::applyKaraoke()
{
    if (!m_mpv)
        return;
    const bool fresh = m_karaokeMpv != m_mpv;
    applyAudioFilters(m_key);
    if (m_trackCount > 0 && m_karaokeTrack > m_trackCount)
        selectAudioTrack(1);
    else if (fresh)
        selectAudioTrack(m_karaokeTrack);
}

void MpvPlayer::selectAudioTrack(int track)
{
    if (!m_mpv)
        return;
    int64_t id = track;
    mpv_set_property_async(m_mpv, 0, "aid", MPV_FORMAT_INT64, &id);
}

namespace {
QByteArray filterChain(MediaPlayer::Channels channels, int key)
{
    QList<QByteArray> chain;
    for (const QByteArray &filter : {channelFilter(channels), keyFilter(key)}) {
        if (!filter.isEmpty())
            chain << filter;
    }
    return chain.join(',');
}
} // namespace

void MpvPlayer::applyAudioFilters(int oldKey)
{
    if (!m_mpv)
        return;
    const QByteArray filters = filterChain(m_channels, m_key);
    const bool known = m_karaokeMpv == m_mpv;
    if (known && filters == m_appliedFilters)
        return;
    const bool onlyPitch =
        known && oldKey != 0 && m_key != 0 && m_appliedFilters == filterChain(m_channels, oldKey);
    m_karaokeMpv = m_mpv;
    m_appliedFilters = filters;
    if (onlyPitch) {
        // Tell the running filter, so the sound goes on without the chain
        // being rebuilt.
        const QByteArray scale = QByteArray::number(std::pow(2.0, m_key / 12.0), 'f', 6);
        const char *command[] = {"af-command", "qs-key", "set-pitch", scale.constData(), nullptr};
        mpv_command_async(m_mpv, kPitchReply, command);
        return;
    }
    const char *command[] = {"set", "af", filters.constData(), nullptr};
    mpv_command_async(m_mpv, kFilterReply, command);
}

bool MpvPlayer::karaokeEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        if (m_mpv)
            mpv_get_property_async(m_mpv, kTrackListReply, "track-list", MPV_FORMAT_NODE);
        return false; // the player handles it too
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (event.reply_userdata != kTrackListReply)
            return false;
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        if (event.error >= 0 && property && property->format == MPV_FORMAT_NODE)
            m_trackCount = countAudioTracks(*static_cast<const mpv_node *>(property->data));
        applyKaraoke();
        return true;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == kPitchReply) {
            // The filter went away under us: build the chain afresh.
            if (event.error < 0) {
                m_karaokeMpv = nullptr;
                applyAudioFilters(0);
            }
            return true;
        }
        if (event.reply_userdata != kFilterReply)
            return false;
        if (event.error < 0) {
            // Not kept: the next change sets the whole chain again.
            m_appliedFilters = "?";
            qCInfo(lcMpv) << "mpv refused the audio filters:" << mpv_error_string(event.error);
        }
        return true;
    default:
        return false;
    }
}
