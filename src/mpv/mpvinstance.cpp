#include "mpvinstance.h"

#include "mpvlog.h"
#include "mpvplatform.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <QLoggingCategory>

#include <mpv/client.h>
#include <mpv/render.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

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
    // Play that restarts the file, so leave pause to the program. "always"
    // holds the end even with an entry after it (the next file, opened ahead
    // of time); the player lets mpv go on to it by itself once a real sound
    // output plays, so that its sound follows straight on.
    {"idle", "yes"},
    {"keep-open", "always"},
    {"prefetch-playlist", "yes"},
    {"keep-open-pause", "no"},
    {"osd-level", "0"},
    // A picture in a list stays for a while before the next entry.
    {"image-display-duration", "5"},
    // MPEG program streams (.mpg) seek to the key frame after the target, so
    // exact seeks land up to a GOP late; starting a second earlier fixes that.
    {"hr-seek-demuxer-offset", "1"},
    // Decoding straight into the renderer's buffers makes mpv's core wait for
    // the GUI thread, which may itself be waiting for the core (up to 200 ms
    // at each file change). The copy it saves is small beside decoding.
    {"vd-lavc-dr", "no"},
    // Lyrics and subtitles beside a song are found and read by the program,
    // off its window thread with time limits; mpv's own search would read the
    // song's folder on its core.
    {"sub-auto", "no"},
    {"audio-client-name", "Quillsong"},
};

// Instances set aside and not destroyed yet, and the ones kept for good.
struct Retired {
    std::mutex lock;
    std::condition_variable done;
    int destroying = 0;       // including those waiting to stop
    QList<QString> stuckOn;   // the storage of each one that has not stopped
    std::vector<void *> kept; // reachable, so leak checkers stay quiet
};

Retired &retired()
{
    // Never destroyed: helper threads may still use it while the program ends.
    static auto *r = new Retired;
    return *r;
}

// The reply to the stop sent when an instance is set aside.
constexpr uint64_t kStopReply = 1;

void destroyOnHelper(mpv_handle *mpv, mpv_render_context *softRender, const QString &storage,
                     bool stopped)
{
    std::thread([mpv, softRender, storage, stopped] {
        if (softRender)
            mpv_render_context_free(softRender);
        mpv_terminate_destroy(mpv);
        Retired &r = retired();
        std::lock_guard guard(r.lock);
        if (!stopped)
            r.stuckOn.removeOne(storage);
        --r.destroying;
        r.done.notify_all();
    }).detach();
}

// mpv parses numbers with the C library and refuses to start under a locale
// other than "C"; QApplication sets the locale from the environment. Set once,
// as the application object is made: setlocale is not safe while other
// threads may use the locale.
void numbersInC()
{
    std::setlocale(LC_NUMERIC, "C");
}
Q_COREAPP_STARTUP_FUNCTION(numbersInC)

} // namespace

namespace MpvInstance {

// On the GUI thread: a new instance's core is its own and starts idle, so
// nothing stuck elsewhere can hold mpv_create() or mpv_initialize().
mpv_handle *create(const Settings &settings)
{
    mpv_handle *mpv = mpv_create();
    if (!mpv) {
        qCInfo(lcMpv) << "mpv_create failed; the player stays silent";
        return nullptr;
    }
    for (const OptionValue &option : kOptions) {
        if (mpv_set_option_string(mpv, option.name, option.value) < 0)
            qCInfo(lcMpv) << "mpv option not accepted:" << option.name;
    }
    if (settings.nullOutput) {
        mpv_set_option_string(mpv, "vo", "null");
        mpv_set_option_string(mpv, "ao", "null");
        if (settings.untimed) {
            mpv_set_option_string(mpv, "untimed", "yes");
            mpv_set_option_string(mpv, "ao-null-untimed", "yes");
        }
    } else {
        mpv_set_option_string(mpv, "vo", "libmpv");
        // Frames are drawn on the GUI thread, which mpv cannot time ahead of.
        mpv_set_option_string(mpv, "video-timing-offset", "0");
        // Decoding stays in software (hwdec=no), so load no hardware interop;
        // probing them only prints errors about missing GPU libraries.
        mpv_set_option_string(mpv, "gpu-hwdec-interop", "no");
        // Without a working sound device, play on silently in real time:
        // audio-only songs would otherwise end the moment they start.
        mpv_set_option_string(mpv, "audio-fallback-to-null", "yes");
        if (settings.nullAudio)
            mpv_set_option_string(mpv, "ao", "null");
        else if (settings.audioDevice)
            mpv_set_option_string(mpv, "audio-device", settings.audioDevice);
    }
    if (!settings.nullOutput && !settings.nullAudio)
        mpv_set_option_string(mpv, "ao", mpvplatform::audioOutputs());
    mpv_set_option_string(mpv, "osd-font", mpvplatform::osdFont());
    mpv_set_option_string(mpv, "volume", QByteArray::number(settings.volume).constData());
    if (settings.configure)
        settings.configure(mpv);
    if (mpv_initialize(mpv) < 0) {
        qCInfo(lcMpv) << "mpv_initialize failed; the player stays silent";
        mpv_terminate_destroy(mpv);
        return nullptr;
    }
    // mpv's detail comes through when the category's info level is on.
    mpv_request_log_messages(mpv, lcMpv().isInfoEnabled() ? "v" : "no");
    return mpv;
}

void retire(mpv_handle *mpv, mpv_render_context *softRender, const std::function<bool()> &freeGl,
            const QString &storage)
{
    if (!mpv)
        return;
    // A process that simply returns from main() (tests) lets the instances
    // still being destroyed finish first, for a while; main() of the program
    // has its own deadline.
    static const bool atExit = std::atexit([] { waitRetired(2000); }) == 0;
    Q_UNUSED(atExit);
    int yes = 1;
    mpv_set_property_async(mpv, 0, "mute", MPV_FORMAT_FLAG, &yes);
    const char *stop[] = {"stop", nullptr};
    mpv_command_async(mpv, kStopReply, stop);
    Retired &r = retired();
    {
        std::lock_guard guard(r.lock);
        ++r.destroying;
        r.stuckOn.append(storage);
    }
    if (!freeGl) {
        destroyOnHelper(mpv, softRender, storage, false);
        return;
    }
    // The GL context can only be freed on the GUI thread, which must never
    // wait for a stuck core: a helper waits until the stop is done, then the
    // GUI thread frees it without waiting.
    std::thread([mpv, softRender, freeGl, storage] {
        for (;;) {
            const mpv_event *event = mpv_wait_event(mpv, -1);
            if (event->event_id == MPV_EVENT_SHUTDOWN ||
                (event->event_id == MPV_EVENT_COMMAND_REPLY && event->reply_userdata == kStopReply))
                break;
        }
        Retired &r = retired();
        {
            std::lock_guard guard(r.lock);
            r.stuckOn.removeOne(storage);
        }
        QCoreApplication *app = QCoreApplication::instance();
        const auto release = [mpv, softRender, freeGl, storage] {
            if (freeGl()) {
                destroyOnHelper(mpv, softRender, storage, true);
                return;
            }
            Retired &r = retired();
            std::lock_guard guard(r.lock);
            r.kept.push_back(mpv);
            --r.destroying;
            r.done.notify_all();
        };
        if (!app || !QMetaObject::invokeMethod(app, release, Qt::QueuedConnection)) {
            std::lock_guard guard(r.lock);
            r.kept.push_back(mpv);
            --r.destroying;
            r.done.notify_all();
        }
    }).detach();
}

bool holdsStuck(const QString &storage)
{
    Retired &r = retired();
    std::lock_guard guard(r.lock);
    return r.stuckOn.contains(storage);
}

int stuckCount()
{
    Retired &r = retired();
    std::lock_guard guard(r.lock);
    return int(r.stuckOn.size());
}

bool waitRetired(int ms)
{
    Retired &r = retired();
    std::unique_lock guard(r.lock);
    return r.done.wait_for(guard, std::chrono::milliseconds(ms), [&] { return r.destroying == 0; });
}

} // namespace MpvInstance
