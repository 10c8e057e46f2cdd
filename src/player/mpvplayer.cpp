#include "mpvplayer.h"

#include "videowidget.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

#include <mpv/client.h>

#include <clocale>

Q_LOGGING_CATEGORY(lcMpv, "quillsong.mpv", QtWarningMsg)

namespace {

struct OptionValue {
    const char *name;
    const char *value;
};

const OptionValue kOptions[] = {
    // Play-list entries are outside input: nothing of the user's mpv set-up
    // (config files, scripts, profiles, saved positions) may act on them.
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"resume-playback", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    // Without these, local play-list, EDL and HLS files made mpv connect to
    // the URLs inside them.
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    // Stay alive between files, and hold the last frame at the end so the
    // end is visible as eof-reached rather than as an unloaded file. mpv's
    // pause at the end lands late (after the sound drains) and could undo a
    // Play that restarts the file, so leave pause to the program.
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"keep-open-pause", "no"},
    {"osd-level", "0"},
    // MPEG program streams (.mpg) seek to the key frame after the target, so
    // exact seeks land up to a GOP late; starting a second earlier fixes that.
    {"hr-seek-demuxer-offset", "1"},
    // Decoding straight into the renderer's buffers makes mpv's core wait for
    // the GUI thread, which may itself be waiting for the core (up to 200 ms
    // at each file change). The copy it saves is small beside decoding.
    {"vd-lavc-dr", "no"},
    {"audio-client-name", "Quillsong"},
};

// Past this a file counts as unplayable (a stuck device or a huge broken file).
constexpr int kLoadTimeoutMs = 5000;
// Replies of our loadfile commands; other async calls use 0.
constexpr uint64_t kLoadReplyBase = uint64_t(1) << 32;
// Replies of our property reads, by kind.
constexpr uint64_t kDurationReplyBase = uint64_t(2) << 32;
constexpr uint64_t kRestartReplyBase = uint64_t(3) << 32;
constexpr uint64_t kHookUserData = 0;

// Only existing regular files are played, always by absolute path, so mpv
// never takes a name for a URL or a protocol ("av://", "http://", ...).
QString playablePath(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QFileInfo info(name);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

MpvPlayer::MpvPlayer(const Options &options, QObject *parent) : MediaPlayer(parent)
{
    // mpv parses numbers with the C library and refuses to start under locales
    // with a decimal comma; QApplication sets the locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    createMpv(options);
    setupVideo(options);
}

MpvPlayer::~MpvPlayer()
{
    if (!m_mpv)
        return;
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    if (m_widget) {
        m_surface->setReadyHandler({});
        // The render context must go before the handle it belongs to.
        m_surface->releaseRenderer();
        if (!m_widget->parentWidget())
            delete m_widget;
    }
    mpv_terminate_destroy(m_mpv);
}

void MpvPlayer::createMpv(const Options &options)
{
    m_mpv = mpv_create();
    if (!m_mpv) {
        qCWarning(lcMpv) << "mpv_create failed; the player stays silent";
        return;
    }
    for (const OptionValue &option : kOptions) {
        if (mpv_set_option_string(m_mpv, option.name, option.value) < 0)
            qCWarning(lcMpv) << "mpv option not accepted:" << option.name;
    }
    if (options.nullOutput) {
        mpv_set_option_string(m_mpv, "vo", "null");
        mpv_set_option_string(m_mpv, "ao", "null");
        if (options.untimed) {
            mpv_set_option_string(m_mpv, "untimed", "yes");
            mpv_set_option_string(m_mpv, "ao-null-untimed", "yes");
        }
    } else {
        mpv_set_option_string(m_mpv, "vo", "libmpv");
        // Frames are drawn on the GUI thread, which mpv cannot time ahead of.
        mpv_set_option_string(m_mpv, "video-timing-offset", "0");
        // Decoding stays in software (hwdec=no), so load no hardware interop;
        // probing them only prints errors about missing GPU libraries.
        mpv_set_option_string(m_mpv, "gpu-hwdec-interop", "no");
        if (options.nullAudio)
            mpv_set_option_string(m_mpv, "ao", "null");
    }
    setKaraokeOptions(options);
    if (mpv_initialize(m_mpv) < 0) {
        qCWarning(lcMpv) << "mpv_initialize failed; the player stays silent";
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    // mpv's detail comes through when the category's info level is on.
    mpv_request_log_messages(m_mpv, lcMpv().isInfoEnabled() ? "v" : "warn");
    mpv_hook_add(m_mpv, kHookUserData, "on_load", 0);
    // mpv's core fetches observed values itself as they change, so an end, a
    // seek back and a new end reach us as changes even while the GUI is busy.
    const auto table = observedProperties();
    for (size_t i = 0; i < table.size(); ++i)
        mpv_observe_property(m_mpv, i + 1, table[i].name, mpv_format(table[i].format));
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
}

void MpvPlayer::setupVideo(const Options &options)
{
    if (!m_mpv || options.nullOutput)
        return;
    m_surface = createVideoSurface(m_mpv, options.video == Options::Video::Software,
                                   options.video == Options::Video::OpenGL);
    m_widget = m_surface->asWidget();
    m_surface->setReadyHandler([this] { onVideoReady(); });
}

QWidget *MpvPlayer::widget()
{
    return m_widget;
}

void MpvPlayer::setFocus()
{
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

void MpvPlayer::onWakeup(void *self)
{
    // Called on an mpv thread: only post to the GUI thread, never call mpv.
    auto *player = static_cast<MpvPlayer *>(self);
    if (!player->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    m_drainQueued = false;
    while (m_mpv) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

// ---- The current file ----

void MpvPlayer::setFileName(const QString &name)
{
    m_fileName = name;
    karaokeFileChanged();
    resetPlayback();
    stopMpv();
}

void MpvPlayer::Open(const QString &name)
{
    m_fileName = name;
    karaokeFileChanged();
    startCurrent();
}

void MpvPlayer::Play()
{
    switch (m_state) {
    case State::Idle:
        startCurrent();
        break;
    case State::Loaded:
        if (m_ended)
            restartFromBeginning();
        else
            setFlag("pause", false);
        break;
    case State::Waiting:
    case State::Loading:
        break;
    }
}

void MpvPlayer::Pause()
{
    if (m_state == State::Loaded)
        setFlag("pause", true);
    else if (m_state == State::Waiting)
        m_state = State::Idle;
}

bool MpvPlayer::isPlaying() const
{
    if (m_state != State::Loaded || m_ended)
        return false;
    int paused = 1;
    mpv_get_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused);
    return !paused;
}

qint64 MpvPlayer::droppedFrames() const
{
    qint64 total = 0;
    for (const char *name : {"frame-drop-count", "decoder-frame-drop-count"}) {
        int64_t n = 0;
        if (m_mpv && m_state == State::Loaded &&
            mpv_get_property(m_mpv, name, MPV_FORMAT_INT64, &n) >= 0)
            total += n;
    }
    return total;
}

double MpvPlayer::CurrentPosition() const
{
    if (m_state != State::Loaded)
        return 0;
    // mpv's last time-pos stops a few microseconds short of the duration (or
    // past it); the program moves on when the two are equal.
    if (m_ended)
        return m_duration;
    if (m_duration > 0)
        return qBound(0.0, m_position, m_duration);
    return qMax(0.0, m_position);
}

double MpvPlayer::Duration() const
{
    return m_state == State::Loaded ? m_duration : 0;
}

void MpvPlayer::setVolume(int volume)
{
    // mpv accepts up to volume-max (130) and its scale is already cubic.
    m_volume = qBound(0, volume, 100);
    if (!m_mpv)
        return;
    double value = m_volume;
    mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &value);
}

int MpvPlayer::volume() const
{
    return m_mpv ? qRound(doubleProperty("volume", m_volume)) : m_volume;
}

void MpvPlayer::seek(double seconds)
{
    if (m_state != State::Loaded || m_closedAtEnd)
        return;
    // Several seeks before mpv settles are one jump from where the first began.
    if (!m_seekPending)
        m_seekFrom = CurrentPosition();
    m_seekPending = true;
    m_ended = false;
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 6);
    const char *command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(m_mpv, command) < 0)
        m_seekPending = false;
}

void MpvPlayer::startCurrent()
{
    resetPlayback();
    const QString path = playablePath(m_fileName);
    if (path.isEmpty() || !m_mpv) {
        stopMpv();
        return;
    }
    if (m_surface && !m_surface->isRenderReady()) {
        // Without a render context mpv would open the file with no picture.
        stopMpv();
        m_loadPath = path;
        m_state = State::Waiting;
        return;
    }
    loadFile(path);
}

void MpvPlayer::onVideoReady()
{
    if (m_state == State::Waiting) {
        loadFile(m_loadPath);
        return;
    }
    if (m_state != State::Loaded)
        return;
    // A widget moved to another window gets a new GL context, and losing the
    // old one made mpv switch the video track off. The option still says
    // "auto", so it has to change for mpv to pick the track again.
    char *track = mpv_get_property_string(m_mpv, "vid");
    const bool videoOff = track && qstrcmp(track, "no") == 0;
    mpv_free(track);
    if (videoOff) {
        mpv_set_property_string(m_mpv, "vid", "no");
        mpv_set_property_string(m_mpv, "vid", "auto");
    }
}

void MpvPlayer::loadFile(const QString &path)
{
    resetPlayback();
    m_loadPath = path;
    // Open() plays even when the file before was paused. Nothing here waits
    // on mpv's core while it may itself wait for the GUI thread to draw.
    int play = 0;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &play);
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    m_loadRequest = kLoadReplyBase + (++m_loads);
    if (mpv_command_async(m_mpv, m_loadRequest, command) < 0) {
        stopMpv();
        return;
    }
    m_loadReplyPending = true;

    // Wait here, on mpv's events only, until the file is open or refused: the
    // program reads position and duration right after this returns.
    m_state = State::Loading;
    QElapsedTimer clock;
    clock.start();
    while (m_state == State::Loading) {
        if (clock.hasExpired(kLoadTimeoutMs)) {
            qCWarning(lcMpv) << "gave up opening" << path;
            resetPlayback();
            stopMpv();
            break;
        }
        // Short waits: mpv may want a frame drawn before it gets on.
        if (m_surface)
            m_surface->renderPending();
        handleEvent(*mpv_wait_event(m_mpv, m_surface ? 0.005 : 0.05));
    }
}

void MpvPlayer::handleLoadReply(const mpv_event &event)
{
    if (event.reply_userdata != m_loadRequest || !m_loadReplyPending)
        return;
    m_loadReplyPending = false;
    if (event.error >= 0) {
        const auto *reply = static_cast<const mpv_event_command *>(event.data);
        const mpv_node &result = reply->result;
        if (result.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < result.u.list->num; ++i) {
                if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                    result.u.list->values[i].format == MPV_FORMAT_INT64)
                    m_entryId = result.u.list->values[i].u.int64;
            }
        }
    }
    if (event.error >= 0 && m_entryId == 0)
        mpv_get_property(m_mpv, "playlist/0/id", MPV_FORMAT_INT64, &m_entryId);
    if (m_state == State::Loading && m_entryId == 0) {
        resetPlayback();
        stopMpv();
    }
    // A file that started before the reply came is judged now.
    if (m_deferredHook) {
        const uint64_t hook = m_deferredHook;
        m_deferredHook = 0;
        handleHook(hook);
    }
}

void MpvPlayer::restartFromBeginning()
{
    if (m_closedAtEnd) {
        loadFile(m_loadPath);
        return;
    }
    m_ended = false;
    m_position = 0;
    setFlag("pause", false);
    const char *command[] = {"seek", "0", "absolute+exact", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void MpvPlayer::stopMpv()
{
    m_entryId = 0;
    if (!m_mpv)
        return;
    // Asynchronous: mpv's output may wait for the GUI thread to draw a frame
    // while the file closes.
    const char *command[] = {"stop", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void MpvPlayer::resetPlayback()
{
    m_state = State::Idle;
    m_loadReplyPending = false;
    m_durationRequest = 0;
    m_restartRequest = 0;
    if (m_deferredHook) {
        // The file it holds is no longer wanted; mpv waits for the answer.
        const char *command[] = {"stop", nullptr};
        mpv_command_async(m_mpv, 0, command);
        mpv_hook_continue(m_mpv, m_deferredHook);
        m_deferredHook = 0;
    }
    m_entryId = 0;
    m_position = 0;
    m_duration = 0;
    m_ended = false;
    m_closedAtEnd = false;
    m_seekPending = false;
}

void MpvPlayer::markEnded()
{
    if (m_duration <= 0)
        m_duration = qMax(0.0, m_position);
    const bool was = m_ended;
    m_ended = true;
    if (!was)
        emit ended();
}

// ---- mpv events ----

// The one table of observed properties. An event's reply_userdata is its
// row's index + 1; 0 belongs to the hook.
std::span<const MpvPlayer::Observed> MpvPlayer::observedProperties()
{
    static const Observed table[] = {
        {"time-pos", MPV_FORMAT_DOUBLE, &MpvPlayer::onTimePos},
        {"duration", MPV_FORMAT_DOUBLE, &MpvPlayer::onDuration},
        {"eof-reached", MPV_FORMAT_FLAG, &MpvPlayer::onEofReached},
    };
    return table;
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    if (karaokeEvent(event))
        return;
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        handleLoadReply(event);
        break;
    case MPV_EVENT_START_FILE: {
        m_startedEntry = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        // Anything but our own entry comes from a play-list inside the file.
        if (!m_loadReplyPending && (m_startedEntry != m_entryId || m_entryId == 0)) {
            const char *command[] = {"stop", nullptr};
            mpv_command_async(m_mpv, 0, command);
        }
        break;
    }
    case MPV_EVENT_HOOK:
        handleHook(static_cast<const mpv_event_hook *>(event.data)->id);
        break;
    case MPV_EVENT_FILE_LOADED:
        // Open once the duration is known; asked for asynchronously, as the
        // core may be waiting for a frame to be drawn right now.
        if (m_state == State::Loading && m_startedEntry == m_entryId && !m_durationRequest) {
            m_durationRequest = kDurationReplyBase + m_loads;
            mpv_get_property_async(m_mpv, m_durationRequest, "duration", MPV_FORMAT_DOUBLE);
        }
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handlePropertyReply(event);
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
    if (m_entryId == 0 || m_startedEntry != m_entryId) {
        const char *command[] = {"stop", nullptr};
        mpv_command_async(m_mpv, 0, command);
    }
    mpv_hook_continue(m_mpv, hookId);
}

void MpvPlayer::handleEndFile(int64_t entryId, int reason)
{
    if (entryId != m_entryId || m_entryId == 0)
        return;
    if (m_state == State::Loading) {
        // Refused (not media, a play-list, ...): nothing stays open.
        resetPlayback();
        stopMpv();
        return;
    }
    if (m_state != State::Loaded)
        return;
    if (reason == MPV_END_FILE_REASON_EOF || reason == MPV_END_FILE_REASON_ERROR) {
        // Normally keep-open holds the file; some inputs end regardless.
        m_closedAtEnd = true;
        markEnded();
    } else {
        resetPlayback();
    }
}

void MpvPlayer::handlePlaybackRestart()
{
    if (m_state != State::Loaded || !m_seekPending)
        return;
    // Where the seek landed, asked for without blocking on mpv's core.
    m_restartRequest = kRestartReplyBase + (++m_restarts);
    mpv_get_property_async(m_mpv, m_restartRequest, "time-pos", MPV_FORMAT_DOUBLE);
}

void MpvPlayer::handlePropertyReply(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool isDouble = event.error >= 0 && property && property->format == MPV_FORMAT_DOUBLE;
    const double value = isDouble ? *static_cast<const double *>(property->data) : 0;
    if (m_durationRequest && event.reply_userdata == m_durationRequest) {
        m_durationRequest = 0;
        if (m_state != State::Loading)
            return;
        m_state = State::Loaded;
        m_duration = qMax(0.0, value);
        m_position = 0;
    } else if (m_restartRequest && event.reply_userdata == m_restartRequest) {
        m_restartRequest = 0;
        if (m_state != State::Loaded || !m_seekPending)
            return;
        if (isDouble)
            m_position = value;
        m_seekPending = false;
        // Last: a slot may well load another file from here.
        emit PositionChange(m_seekFrom, CurrentPosition());
    }
}

void MpvPlayer::onTimePos(const void *data)
{
    if (m_state == State::Loaded && data)
        m_position = *static_cast<const double *>(data);
}

void MpvPlayer::onDuration(const void *data)
{
    if (m_state == State::Loaded && data)
        m_duration = qMax(0.0, *static_cast<const double *>(data));
}

void MpvPlayer::onEofReached(const void *data)
{
    if (m_state == State::Loaded && data && *static_cast<const int *>(data))
        markEnded();
}

// ---- helpers ----

void MpvPlayer::setFlag(const char *name, bool value)
{
    if (!m_mpv)
        return;
    int flag = value ? 1 : 0;
    mpv_set_property(m_mpv, name, MPV_FORMAT_FLAG, &flag);
}

double MpvPlayer::doubleProperty(const char *name, double fallback) const
{
    double value = 0;
    if (!m_mpv || mpv_get_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value) < 0)
        return fallback;
    return value;
}
