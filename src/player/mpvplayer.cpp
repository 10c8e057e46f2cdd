#include "mpvplayer.h"

#include "mpv/namechecks.h"

#include "mpv/mpvinstance.h"
#include "platform/filesystem.h"
#include "platform/nativename.h"
#include "videowidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include "mpv/mpvlog.h"

#include <QLoggingCategory>
#include <QWidget>

#include <mpv/client.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>


namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kHookUserData = 0;
// Past this, an unanswered request or a file not yet begun hints at a stuck
// core when the player goes (a sound one answers within milliseconds).
constexpr qint64 kSuspectMs = 1000;

// Only existing regular files are played, always by absolute path, so mpv
// never takes a name for a URL or a protocol ("av://", "http://", ...). The
// path is the lossless text of the exact bytes that open the file.
QString playablePath(const QString &name)
{
    if (name.isEmpty())
        return {};
    return nativename::fromBytes(fs::FileSystem::current().openable(name));
}

QString storageOf(const QString &path)
{
    return fs::FileSystem::current().storageOf(path);
}

} // namespace

MpvPlayer::MpvPlayer(const Options &options, QObject *parent)
    : MediaPlayer(parent), m_options(options)
{
    MpvInstance::silenceSoundLibraries();
    m_clock.start();
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &MpvPlayer::checkProgress);
    startMpv();
    if (m_mpv && !options.nullOutput) {
        m_surface = createVideoSurface(m_mpv, options.video == Options::Video::Software,
                                       options.video == Options::Video::OpenGL);
        m_widget = m_surface->asWidget();
        m_surface->setReadyHandler([this] { onVideoReady(); });
    }
}

MpvPlayer::~MpvPlayer()
{
    if (!m_mpv)
        return;
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    VideoSurface::Detached detached;
    if (m_widget) {
        m_surface->setReadyHandler({});
        // The render context must go before the handle it belongs to; freeing
        // it needs mpv's core, so a core that may be stuck keeps it.
        if (mayBeStuck())
            detached = m_surface->detachRenderer();
        else
            m_surface->releaseRenderer();
        if (!m_widget->parentWidget())
            delete m_widget;
    }
    MpvInstance::retire(m_mpv, detached.soft, detached.freeGl);
}

bool MpvPlayer::waitForRetired(int ms)
{
    return MpvInstance::waitRetired(ms);
}

// ---- The mpv instance ----

void MpvPlayer::startMpv()
{
    ++m_generation;
    MpvInstance::Settings settings;
    settings.nullOutput = m_options.nullOutput;
    settings.untimed = m_options.untimed;
    settings.nullAudio = m_options.nullAudio;
    settings.volume = m_volume;
    if (!m_options.audioDevice.isEmpty())
        settings.audioDevice = m_options.audioDevice.constData();
    settings.configure = [this](mpv_handle *mpv) { setKaraokeOptions(mpv); };
    m_mpv = MpvInstance::create(settings);
    m_pending.clear();
    m_hintedEntry = 0;
    if (!m_mpv) {
        m_watch.stop();
        return;
    }
    mpv_hook_add(m_mpv, kHookUserData, "on_load", 0);
    // mpv's core fetches observed values itself as they change, so an end, a
    // seek back and a new end reach us as changes even while the GUI is busy.
    const auto table = observedProperties();
    for (size_t i = 0; i < table.size(); ++i)
        mpv_observe_property(m_mpv, i + 1, table[i].name, mpv_format(table[i].format));
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
    m_paused = false;
    m_cacheIdle = true;
    m_watch.start();
}

// The instance is stuck (or may be): it goes, a fresh one takes its place.
// resume: the file being opened is opened again on the fresh one.
void MpvPlayer::setAside(bool resume, const QString &blame)
{
    QElapsedTimer took;
    took.start();
    const bool reopen = resume && (m_state == State::Loading || m_state == State::Waiting);
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    VideoSurface *surface = this->surface();
    const VideoSurface::Detached detached = surface ? surface->detachRenderer() : VideoSurface::Detached{};
    MpvInstance::retire(m_mpv, detached.soft, detached.freeGl, blame);
    m_mpv = nullptr;
    m_deferredHook = 0; // answering it would wait for the stuck core
    resetPlayback();
    startMpv();
    if (surface && m_mpv)
        surface->attach(m_mpv);
    if (reopen)
        startCurrent();
    qCInfo(lcMpv) << "mpv does not answer; a fresh instance took over in" << took.elapsed() << "ms";
}

void MpvPlayer::giveUp()
{
    qCInfo(lcMpv) << "gave up on" << m_loadPath;
    m_state = State::Idle;
    // Its storage has not delivered for the whole give-up time: until this
    // instance stops, other files there are not tried.
    setAside(false, storageOf(m_loadPath));
}

void MpvPlayer::checkProgress()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (now - it.value() > stuckMs) {
            setAside(true);
            return;
        }
    }
    // mpv starts a file once the one before has closed; a core that cannot
    // close it (stuck in a read) never does.
    if (m_state == State::Loading && m_checking && now - m_loadStarted > giveUpMs) {
        // The name's storage does not answer; mpv never saw it.
        resetPlayback();
    } else if (m_state == State::Loading && !m_checking && !m_fileStarted &&
               now - m_loadStarted > stuckMs) {
        setAside(true);
    } else if (m_state == State::Loading && now - m_loadStarted > giveUpMs) {
        giveUp();
    } else if (m_state == State::Loaded && !m_ended && !m_paused && !m_cacheIdle &&
               now - m_lastMove > giveUpMs)
        giveUp();
}

bool MpvPlayer::mayBeStuck() const
{
    // A core waiting for a file to open still answers; one that cannot close
    // a file (joining a reader stuck in the storage) does not.
    const qint64 now = m_clock.elapsed();
    for (const qint64 sent : m_pending) {
        if (now - sent > kSuspectMs)
            return true;
    }
    if (m_state == State::Loading)
        return !m_checking && !m_fileStarted && now - m_loadStarted > kSuspectMs;
    return m_state == State::Loaded && !m_cacheIdle && now - m_lastMove > kSuspectMs;
}

uint64_t MpvPlayer::track(uint64_t kind)
{
    const uint64_t id = kind | (++m_requests & 0xffffffff);
    m_pending.insert(id, m_clock.elapsed());
    return id;
}

void MpvPlayer::command(const QList<QByteArray> &args, uint64_t kind)
{
    if (!m_mpv)
        return;
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const uint64_t id = track(kind);
    if (mpv_command_async(m_mpv, id, argv.data()) < 0)
        m_pending.remove(id);
    if (kind == kLoadReply)
        m_loadRequest = m_pending.contains(id) ? id : 0;
}

void MpvPlayer::getProperty(const char *name, int format, uint64_t kind)
{
    const uint64_t id = track(kind);
    if (mpv_get_property_async(m_mpv, id, name, mpv_format(format)) < 0)
        m_pending.remove(id);
    if (kind == kDurationReply)
        m_durationRequest = id;
    else if (kind == kRestartReply)
        m_restartRequest = id;
    else if (kind == kEofReply)
        m_eofRequest = id;
}

void MpvPlayer::setFlag(const char *name, bool value)
{
    if (!m_mpv)
        return;
    if (qstrcmp(name, "pause") == 0)
        m_paused = value;
    int flag = value ? 1 : 0;
    const uint64_t id = track(0);
    if (mpv_set_property_async(m_mpv, id, name, MPV_FORMAT_FLAG, &flag) < 0)
        m_pending.remove(id);
    m_lastMove = m_clock.elapsed();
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
    setNextHint({});
    karaokeFileChanged();
    resetPlayback();
    stopMpv();
}

void MpvPlayer::Open(const QString &name)
{
    m_fileName = name;
    setNextHint({});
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
    case State::Loading:
        m_openPaused = false;
        setFlag("pause", false);
        break;
    case State::Waiting:
        break;
    }
}

void MpvPlayer::Pause()
{
    // A file still loading opens paused.
    if (m_state == State::Loading)
        m_openPaused = true;
    if (m_state == State::Loaded || m_state == State::Loading)
        setFlag("pause", true);
    else if (m_state == State::Waiting)
        m_state = State::Idle;
}

bool MpvPlayer::isPlaying() const
{
    return m_state == State::Loaded && !m_ended && !m_paused;
}

qint64 MpvPlayer::droppedFrames() const
{
    return m_state == State::Loaded ? m_frameDrops + m_decoderDrops : 0;
}

double MpvPlayer::CurrentPosition() const
{
    if (m_state != State::Loaded)
        return 0;
    // mpv's last time-pos stops a few microseconds short of the duration (or
    // past it, or past an estimated length); the program moves on when the
    // two are equal, which they only are once the file has ended.
    if (m_ended)
        return m_duration;
    if (m_duration > 0)
        return qBound(0.0, m_position, std::nextafter(m_duration, 0.0));
    return qMax(0.0, m_position);
}

double MpvPlayer::Duration() const
{
    switch (m_state) {
    case State::Idle:
        return 0;
    case State::Waiting:
    case State::Loading:
        return kUnknown;
    case State::Loaded:
        break;
    }
    return m_ended || m_duration > 0 ? m_duration : kUnknown;
}

void MpvPlayer::setVolume(int volume)
{
    // mpv accepts up to volume-max (130) and its scale is already cubic.
    m_volume = qBound(0, volume, 100);
    if (!m_mpv)
        return;
    double value = m_volume;
    const uint64_t id = track(0);
    if (mpv_set_property_async(m_mpv, id, "volume", MPV_FORMAT_DOUBLE, &value) < 0)
        m_pending.remove(id);
}

int MpvPlayer::volume() const
{
    return m_volume;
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
    m_lastMove = m_clock.elapsed();
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 6);
    command({"seek", target.constData(), "absolute+exact"});
}

void MpvPlayer::startCurrent()
{
    resetPlayback();
    m_openPaused = false;
    if (m_fileName.isEmpty() || !m_mpv) {
        stopMpv();
        return;
    }
    // Whether the name is a file is asked on a helper thread: on storage
    // that stopped answering, even that never returns.
    m_state = State::Loading;
    m_checking = true;
    m_loadStarted = m_clock.elapsed();
    checkOffThread(m_fileName, ++m_checks, &MpvPlayer::checked);
}

// The answer comes back on the GUI thread, to a player that still exists.
void MpvPlayer::checkOffThread(const QString &name, uint64_t ticket,
                               void (MpvPlayer::*answer)(uint64_t, const QString &))
{
    namechecks::ask(name, &playablePath, this,
                    [this, ticket, answer](const QString &path) { (this->*answer)(ticket, path); });
}

void MpvPlayer::checked(uint64_t ticket, const QString &path)
{
    if (ticket != m_checks || m_state != State::Loading || !m_checking)
        return;
    m_checking = false;
    // A file on storage where an instance is still stuck would only get
    // stuck too: unplayable at once, no further instance spent on it.
    if (path.isEmpty() || !m_mpv || MpvInstance::holdsStuck(storageOf(path))) {
        resetPlayback();
        stopMpv();
        return;
    }
    if (surface() && !surface()->isRenderReady()) {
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
    if (m_state == State::Loaded) {
        // A widget moved to another window gets a new GL context, and losing
        // the old one may have switched the video track off.
        getProperty("vid", MPV_FORMAT_STRING, kVideoTrackReply);
    }
}

void MpvPlayer::loadFile(const QString &path)
{
    resetPlayback();
    m_loadPath = path;
    // Open() plays even when the file before was paused.
    setFlag("pause", m_openPaused);
    // mpv opens the name's bytes as they are, UTF-8 or not.
    const QByteArray file = nativename::toBytes(path);
    command({"loadfile", file.constData(), "replace"}, kLoadReply);
    if (!m_loadRequest) {
        stopMpv();
        return;
    }
    m_loadReplyPending = true;
    m_state = State::Loading;
    m_fileStarted = false;
    m_loadStarted = m_clock.elapsed();
}

void MpvPlayer::setNextHint(const QString &name)
{
    m_hintPath.clear();
    const uint64_t ticket = ++m_hintChecks;
    if (name.isEmpty())
        return;
    // Checked like the current file, off the GUI thread: mpv must only ever
    // open a regular file ahead (a FIFO would hold its opener for good).
    checkOffThread(name, ticket, &MpvPlayer::hintChecked);
}

void MpvPlayer::hintChecked(uint64_t ticket, const QString &path)
{
    if (ticket != m_hintChecks)
        return;
    m_hintPath = path;
    appendHint();
}

void MpvPlayer::appendHint()
{
    // Behind the current entry only: a loadfile replace in flight would
    // clear the play list, taking the hint with it.
    if (m_hintPath.isEmpty() || !m_mpv || m_entryId == 0 || m_loadReplyPending ||
        m_hintedEntry == m_entryId || MpvInstance::holdsStuck(storageOf(m_hintPath)))
        return;
    m_hintedEntry = m_entryId;
    const QByteArray file = nativename::toBytes(m_hintPath);
    command({"loadfile", file.constData(), "append"});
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
    if (m_state == State::Loading && m_entryId == 0) {
        resetPlayback();
        stopMpv();
    }
    appendHint();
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
        m_openPaused = false;
        loadFile(m_loadPath);
        return;
    }
    m_ended = false;
    m_position = 0;
    setFlag("pause", false);
    command({"seek", "0", "absolute+exact"});
}

void MpvPlayer::stopMpv()
{
    m_entryId = 0;
    // Asynchronous: mpv's output may wait for the GUI thread to draw a frame
    // while the file closes.
    command({"stop"});
}

void MpvPlayer::resetPlayback()
{
    m_state = State::Idle;
    m_checking = false;
    m_loadReplyPending = false;
    m_durationRequest = 0;
    m_restartRequest = 0;
    m_eofRequest = 0;
    // Only what mpv says about the new file counts.
    m_eofFlag = false;
    if (m_deferredHook) {
        // The file it holds is no longer wanted; mpv waits for the answer
        // (in its hook loop, so the core is free to take it).
        command({"stop"});
        mpv_hook_continue(m_mpv, m_deferredHook);
        m_deferredHook = 0;
    }
    m_entryId = 0;
    m_position = 0;
    m_duration = 0;
    m_ended = false;
    m_closedAtEnd = false;
    m_seekPending = false;
    m_frameDrops = 0;
    m_decoderDrops = 0;
}

void MpvPlayer::markEnded()
{
    if (!(m_duration > 0))
        m_duration = qMax(0.0, m_position);
    const bool was = m_ended;
    m_ended = true;
    if (!was)
        emit ended();
}
