// Karaoke controls of the mpv player: vocal switch by audio track or by
// channel or by removing the centre, key change, skip. What mpv is told comes from karaokeCommands();
// every request goes through the player's own, so the watchdog sees those
// that go unanswered.

#include "mpvplayer.h"

#include <QFile>
#include <QLoggingCategory>

#include <mpv/client.h>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

namespace {

constexpr uint64_t kKindMask = MpvRequests::kKindMask;

// channels() hands the state's value on as it is.
static_assert(int(KaraokeState::Channels::Stereo) == int(MediaPlayer::Channels::Stereo) &&
              int(KaraokeState::Channels::Left) == int(MediaPlayer::Channels::Left) &&
              int(KaraokeState::Channels::Right) == int(MediaPlayer::Channels::Right) &&
              int(KaraokeState::Channels::NoVocals) == int(MediaPlayer::Channels::NoVocals));

struct AudioTracks {
    int count = 0;
    int selected = 0; // the aid mpv plays, 0 for none
    bool picture = false; // a video track, cover art included
};

AudioTracks audioTracks(const mpv_node &list)
{
    AudioTracks tracks;
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return tracks;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &track = list.u.list->values[i];
        if (track.format != MPV_FORMAT_NODE_MAP)
            continue;
        bool audio = false, selected = false, video = false;
        int64_t id = 0;
        for (int k = 0; k < track.u.list->num; ++k) {
            const char *key = track.u.list->keys[k];
            const mpv_node &value = track.u.list->values[k];
            if (qstrcmp(key, "type") == 0 && value.format == MPV_FORMAT_STRING) {
                audio = qstrcmp(value.u.string, "audio") == 0;
                video = qstrcmp(value.u.string, "video") == 0;
            } else if (qstrcmp(key, "selected") == 0 && value.format == MPV_FORMAT_FLAG)
                selected = value.u.flag;
            else if (qstrcmp(key, "id") == 0 && value.format == MPV_FORMAT_INT64)
                id = value.u.int64;
        }
        tracks.picture = tracks.picture || video;
        if (!audio)
            continue;
        ++tracks.count;
        if (selected)
            tracks.selected = int(id);
    }
    return tracks;
}

} // namespace

void MpvPlayer::setKaraokeOptions(mpv_handle *mpv) const
{
    const Options &options = m_options;
    // The on-screen text is shown with its own level (see showText), so the
    // picture stays clean otherwise; its font is the platform's. Its size
    // is for a picture 720 px high and follows the picture's height: about
    // a twelfth of it, readable in the small window and across a room.
    mpv_set_option_string(mpv, "osd-scale-by-window", "yes");
    mpv_set_option_string(mpv, "osd-font-size", "85");
    mpv_set_option_string(mpv, "osd-border-size", "3.5");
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
    m_karaoke.track = shownTrack(m_karaoke, m_trackCount) % m_trackCount + 1;
    m_voiceByHand = true;
    applyKaraoke();
}

void MpvPlayer::nextChannels()
{
    m_karaoke.channels = KaraokeState::Channels((int(m_karaoke.channels) + 1) % 4);
    m_voiceByHand = true;
    applyKaraoke();
}

void MpvPlayer::setKey(int semitones)
{
    const int before = m_karaoke.key;
    m_karaoke.key = qBound(minKey, semitones, maxKey);
    if (m_karaoke.key != before)
        applyKaraoke();
}

void MpvPlayer::skip()
{
    if (!m_playback.isOpen() || m_playback.status() == Status::Ended || !m_mpv)
        return;
    // Ended as if played out: the advance sees position == duration, and
    // Play() starts the file again from its beginning.
    command({"seek", "100", "absolute-percent+exact"});
    // Last: the end may start the next file at once, which this seek must
    // not reach.
    markEnded();
}

void MpvPlayer::showText(const QString &text)
{
    // Level 0: shown although the player's OSD level hides everything else.
    command({"show-text", text.toUtf8(), "2000", "0"});
}

// ---- listening for the singer ----

void MpvPlayer::onAccompanimentFound(quint64 ticket, const listen::Finding &finding)
{
    if (ticket != m_listenTicket)
        return;
    m_found = finding;
    qCInfo(lcMpv).noquote() << "listening:" << int(finding.form) << finding.accompaniment
                            << finding.why;
    // A choice made by hand for this song stands; an unsure finding claims
    // nothing, and an ordinary song is not changed unasked.
    using Form = listen::Finding::Form;
    if (m_voiceByHand || (finding.form != Form::Channels && finding.form != Form::Tracks))
        return;
    if (finding.form == Form::Channels) {
        m_karaoke.channels =
            finding.accompaniment == 0 ? KaraokeState::Channels::Left : KaraokeState::Channels::Right;
    } else {
        m_karaoke.track = finding.accompaniment + 1;
        m_karaoke.channels = KaraokeState::Channels::Stereo;
    }
    applyKaraoke();
    emit accompanimentFound(int(finding.form), finding.accompaniment);
}

bool MpvPlayer::toggleVoice()
{
    using Form = listen::Finding::Form;
    using Channels = KaraokeState::Channels;
    m_voiceByHand = true;
    bool accompaniment = false;
    switch (m_found.form) {
    case Form::Channels: {
        const auto side = [](int channel) { return channel == 0 ? Channels::Left : Channels::Right; };
        accompaniment = m_karaoke.channels != side(m_found.accompaniment);
        m_karaoke.channels = side(accompaniment ? m_found.accompaniment : m_found.voice);
        break;
    }
    case Form::Tracks:
        accompaniment = shownTrack(m_karaoke, m_trackCount) != m_found.accompaniment + 1;
        m_karaoke.track = (accompaniment ? m_found.accompaniment : m_found.voice) + 1;
        break;
    case Form::Unsure:
        // Not known: two tracks are taken as singer first, accompaniment
        // second, as most such files have them.
        if (m_trackCount >= 2) {
            accompaniment = shownTrack(m_karaoke, m_trackCount) == 1;
            m_karaoke.track = accompaniment ? 2 : 1;
            break;
        }
        [[fallthrough]];
    case Form::Ordinary:
        accompaniment = m_karaoke.channels != Channels::NoVocals;
        m_karaoke.channels = accompaniment ? Channels::NoVocals : Channels::Stereo;
        break;
    }
    applyKaraoke();
    return accompaniment;
}

// ---- pushing the state to mpv ----

// mpv has opened a file and waits before it picks tracks and starts
// decoders: the moment to merge the file's tracks, or to stop merging.
void MpvPlayer::onPreloaded(uint64_t hookId)
{
    if (m_preloadHook)
        mpv_hook_continue(m_mpv, m_preloadHook); // overtaken; mpv has moved on
    m_preloadHook = hookId;
    getProperty("track-list", MPV_FORMAT_NODE, kPreloadTracksReply);
}

void MpvPlayer::karaokeFileChanged()
{
    m_karaoke.key = 0;
    m_trackCount = 0;
    ++m_listenTicket;
    m_listenAsked = false;
    m_voiceByHand = false;
    m_found = {};
    m_finder.cancel();
    // The chosen number goes to the next file; one without it gets its
    // first track once its tracks are known.
    m_applied.track = 0;
    applyKaraoke();
}

void MpvPlayer::applyKaraoke()
{
    if (!m_mpv)
        return;
    const KaraokeApplied applied =
        m_appliedGeneration == m_generation ? m_applied : KaraokeApplied{};
    const KaraokeStep step = karaokeCommands(applied, m_karaoke, m_trackCount, mergedTracks());
    m_applied = step.applied;
    m_appliedGeneration = m_generation;
    for (const KaraokeCommand &next : step.commands) {
        switch (next.kind) {
        case KaraokeCommand::Kind::Filters:
            command(next.args, kFilterReply);
            break;
        case KaraokeCommand::Kind::Track:
            command(next.args);
            break;
        }
    }
}

bool MpvPlayer::karaokeEvent(const mpv_event &event)
{
    const uint64_t kind = event.reply_userdata & kKindMask;
    switch (event.event_id) {
    case MPV_EVENT_HOOK:
        if (event.reply_userdata != kPreloadedHook)
            return false;
        onPreloaded(static_cast<const mpv_event_hook *>(event.data)->id);
        return true;
    case MPV_EVENT_FILE_LOADED:
        if (m_mpv)
            getProperty("track-list", MPV_FORMAT_NODE, kTrackListReply);
        return false; // the player handles it too
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        const bool list = event.error >= 0 && property && property->format == MPV_FORMAT_NODE;
        if (kind == kPreloadTracksReply) {
            if (!m_mpv)
                return true;
            const int merged =
                list ? tracksToMerge(audioTracks(*static_cast<const mpv_node *>(property->data)).count)
                     : 0;
            if (merged != mergedTracks()) {
                command({"set", "lavfi-complex", mergeGraph(merged)}, kMergeReply);
                m_mergedTracks = merged;
                m_mergeGeneration = m_generation;
            }
            applyKaraoke();
            // Replies come in order: once this one is back, mpv has taken
            // all of the above, and the file starts with them.
            command({"ignore"}, kPreloadDoneReply);
            return true;
        }
        if (kind != kTrackListReply)
            return false;
        if (list) {
            const AudioTracks tracks = audioTracks(*static_cast<const mpv_node *>(property->data));
            m_trackCount = tracks.count;
            // mpv drops a track chosen by hand when the next file has another
            // number of tracks; what it really plays is what counts, so the
            // track shown is always the track heard.
            if (m_appliedGeneration == m_generation && mergedTracks() < 2)
                m_applied.track = tracks.selected;
            applyKaraoke();
            m_needsBackground = !tracks.picture;
            if (m_needsBackground && m_mpv)
                getProperty("current-ao", MPV_FORMAT_STRING, kSoundOutputReply);
            emit audioTracksKnown(m_karaoke.track);
            return true;
        }
        applyKaraoke();
        return true;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (kind == kMergeReply) {
            if (event.error < 0) {
                // What mpv merges now is not known: the next file sets it again.
                m_mergedTracks = -1;
                qCInfo(lcMpv) << "mpv refused to merge the tracks:" << mpv_error_string(event.error);
            }
            return true;
        }
        if (kind == kPreloadDoneReply) {
            if (m_preloadHook && m_mpv)
                mpv_hook_continue(m_mpv, m_preloadHook);
            m_preloadHook = 0;
            return true;
        }
        if (kind != kFilterReply)
            return false;
        if (event.error < 0) {
            // Not kept: the chain goes whole with the next change.
            m_applied.filters.reset();
            qCInfo(lcMpv) << "mpv refused the audio filters:" << mpv_error_string(event.error);
        }
        return true;
    default:
        return false;
    }
}
