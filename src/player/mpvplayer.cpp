#include "mpvplayer.h"

#include "mpv/mpvinstance.h"
#include "mpv/mpvlog.h"
#include "mpv/mpvplatform.h"
#include "videowidget.h"

#include <QLoggingCategory>
#include <QWidget>

#include <mpv/client.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
// Past this, an unanswered request or a file not yet begun hints at a stuck
// core when the player goes (a sound one answers within milliseconds).
constexpr qint64 kSuspectMs = 1000;
} // namespace

MpvPlayer::MpvPlayer(const Options &options, QObject *parent)
    : MediaPlayer(parent), m_options(options)
{
    mpvplatform::silenceSoundLibraries();
    m_clock.start();
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &MpvPlayer::checkProgress);
    connect(&m_finder, &AccompanimentFinder::found, this, &MpvPlayer::onAccompanimentFound);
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
    settings.configure = [this](mpv_handle *mpv) {
        setKaraokeOptions(mpv);
        mpv_set_option_string(mpv, "sub-visibility", m_lyricsShown ? "yes" : "no");
    };
    m_mpv = MpvInstance::create(settings);
    m_requests.setHandle(m_mpv);
    m_hintedEntry = 0;
    m_hintEntry = 0;
    m_goesOn = false;
    if (!m_mpv) {
        m_watch.stop();
        return;
    }
    mpv_hook_add(m_mpv, kLoadHook, "on_load", 0);
    mpv_hook_add(m_mpv, kPreloadedHook, "on_preloaded", 0);
    // mpv's core fetches observed values itself as they change, so an end, a
    // seek back and a new end reach us as changes even while the GUI is busy.
    const auto table = observedProperties();
    for (size_t i = 0; i < table.size(); ++i)
        mpv_observe_property(m_mpv, i + 1, table[i].name, mpv_format(table[i].format));
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
    to(Event::NewInstance);
    m_watch.start();
}

// The instance is stuck (or may be): it goes, a fresh one takes its place.
// resume: the file being opened is opened again on the fresh one.
void MpvPlayer::setAside(bool resume, const QString &blame)
{
    QElapsedTimer took;
    took.start();
    const bool reopen = resume && m_playback.isOpening();
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    VideoSurface *surface = this->surface();
    const VideoSurface::Detached detached =
        surface ? surface->detachRenderer() : VideoSurface::Detached{};
    MpvInstance::retire(m_mpv, detached.soft, detached.freeGl, blame);
    m_mpv = nullptr;
    m_deferredHook = 0; // answering it would wait for the stuck core
    m_preloadHook = 0;
    m_handOver = {};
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
    // Its storage has not delivered for the whole give-up time: until this
    // instance stops, other files there are not tried.
    setAside(false, storageOf(m_loadPath));
    to(Event::Fail);
}

void MpvPlayer::checkProgress()
{
    const qint64 now = m_clock.elapsed();
    if (m_requests.oldestWaitMs() > stuckMs) {
        setAside(true);
        return;
    }
    // mpv starts a file once the one before has closed; a core that cannot
    // close it (stuck in a read) never does.
    const Status status = m_playback.status();
    if (status == Status::Checking && now - m_loadStarted > giveUpMs) {
        // The name's storage does not answer; mpv never saw it.
        resetPlayback();
        to(Event::Fail);
    } else if (status == Status::Loading && !m_fileStarted && now - m_loadStarted > stuckMs) {
        setAside(true);
    } else if (status == Status::Loading && now - m_loadStarted > giveUpMs) {
        giveUp();
    } else if (status == Status::Stalled && now - m_lastMove > giveUpMs)
        giveUp();
}

bool MpvPlayer::mayBeStuck() const
{
    // A core waiting for a file to open still answers; one that cannot close
    // a file (joining a reader stuck in the storage) does not.
    const qint64 now = m_clock.elapsed();
    if (m_requests.oldestWaitMs() > kSuspectMs)
        return true;
    if (m_playback.status() == Status::Loading)
        return !m_fileStarted && now - m_loadStarted > kSuspectMs;
    return m_playback.isOpen() && m_playback.waitingForData() && now - m_lastMove > kSuspectMs;
}

void MpvPlayer::command(const QList<QByteArray> &args, uint64_t kind)
{
    const uint64_t id = m_requests.command(args, kind);
    if (kind == kLoadReply)
        m_loadRequest = id;
}

void MpvPlayer::getProperty(const char *name, int format, uint64_t kind)
{
    const uint64_t id = m_requests.getProperty(name, format, kind);
    if (kind == kDurationReply)
        m_durationRequest = id;
    else if (kind == kRestartReply)
        m_restartRequest = id;
    else if (kind == kEofReply)
        m_eofRequest = id;
}

bool MpvPlayer::to(Event event)
{
    const Status from = m_playback.status();
    if (!m_playback.apply(event))
        return false;
    qCDebug(lcMpv) << "playback:" << PlaybackStatus::name(from) << "->"
                   << PlaybackStatus::name(m_playback.status());
    return true;
}

void MpvPlayer::setFlag(const char *name, bool value)
{
    if (!m_mpv)
        return;
    if (qstrcmp(name, "pause") == 0)
        to(value ? Event::Pause : Event::Resume);
    int flag = value ? 1 : 0;
    m_requests.setProperty(name, MPV_FORMAT_FLAG, &flag);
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

// Whether the file named is the one mpv goes on to by itself, which
// starting it then takes over rather than loads again.
bool MpvPlayer::nameFile(const QString &name)
{
    m_fileName = name;
    const bool handOver = handsOver(name);
    if (handOver)
        forgetHint(); // it is the file mpv is starting
    else
        setNextHint({});
    karaokeFileChanged();
    return handOver;
}

void MpvPlayer::setFileName(const QString &name)
{
    const bool handOver = nameFile(name);
    resetPlayback();
    if (!handOver)
        stopMpv(); // else Play() takes it over
}

void MpvPlayer::Open(const QString &name)
{
    nameFile(name);
    startCurrent();
}

void MpvPlayer::Play()
{
    switch (m_playback.status()) {
    case Status::Idle:
    case Status::Failed:
        startCurrent();
        break;
    case Status::Ended:
        restartFromBeginning();
        break;
    case Status::Playing:
    case Status::Paused:
    case Status::Stalled:
        setFlag("pause", false);
        break;
    case Status::Checking:
    case Status::Loading:
        m_openPaused = false;
        setFlag("pause", false);
        break;
    case Status::Waiting:
        break;
    }
}

void MpvPlayer::Pause()
{
    // A file still loading opens paused.
    const Status status = m_playback.status();
    if (status == Status::Checking || status == Status::Loading)
        m_openPaused = true;
    if (m_playback.isOpen() || status == Status::Checking || status == Status::Loading)
        setFlag("pause", true);
    else if (status == Status::Waiting)
        to(Event::Stop);
}

qint64 MpvPlayer::droppedFrames() const
{
    return m_playback.isOpen() ? m_frameDrops + m_decoderDrops : 0;
}

double MpvPlayer::CurrentPosition() const
{
    if (!m_playback.isOpen())
        return 0;
    // mpv's last time-pos stops a few microseconds short of the duration (or
    // past it, or past an estimated length); the program moves on when the
    // two are equal, which they only are once the file has ended.
    if (m_playback.status() == Status::Ended)
        return m_duration;
    if (m_duration > 0)
        return qBound(0.0, m_position, std::nextafter(m_duration, 0.0));
    return qMax(0.0, m_position);
}

double MpvPlayer::Duration() const
{
    if (m_playback.isOpening())
        return kUnknown;
    if (!m_playback.isOpen())
        return 0;
    return m_playback.status() == Status::Ended || m_duration > 0 ? m_duration : kUnknown;
}

void MpvPlayer::setVolume(int volume)
{
    // mpv accepts up to volume-max (130) and its scale is already cubic.
    m_volume = qBound(0, volume, 100);
    if (!m_mpv)
        return;
    double value = m_volume;
    m_requests.setProperty("volume", MPV_FORMAT_DOUBLE, &value);
}

int MpvPlayer::volume() const
{
    return m_volume;
}

void MpvPlayer::seek(double seconds)
{
    if (!m_playback.isOpen() || m_closedAtEnd)
        return;
    // Several seeks before mpv settles are one jump from where the first began.
    if (!m_seekPending)
        m_seekFrom = CurrentPosition();
    m_seekPending = true;
    to(Event::Restart);
    // A jump back from the end: mpv's eof-reached turning false may be told
    // after where the jump landed, and the old true must not end it again.
    if (seconds < m_duration)
        m_eofFlag = false;
    m_lastMove = m_clock.elapsed();
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 6);
    command({"seek", target.constData(), "absolute+exact"});
}
