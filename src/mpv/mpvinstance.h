#pragma once

#include <QString>

#include <functional>

struct mpv_handle;
struct mpv_render_context;

// Making and ending mpv instances. An instance may hang for good inside a
// read from storage that stopped answering; then nothing may wait for it.
namespace MpvInstance {

struct Settings {
    bool nullOutput = false;
    bool untimed = true;
    bool nullAudio = false;
    int volume = 100;
    const char *audioDevice = nullptr;
    // Further options, set last before mpv starts.
    std::function<void(mpv_handle *)> configure;
};

// A new, initialized instance with the program's safety options; null when
// mpv cannot start.
mpv_handle *create(const Settings &settings);

// Sets an instance aside without waiting for it. It is told at once,
// asynchronously, to go quiet and stop, which it does as soon as its core is
// free (a core stuck in a read: when the read returns, before anything else
// plays). A helper thread then frees softRender (a software render context,
// when given) and destroys the instance.
// freeGl: the instance still has an OpenGL render context, which can only be
// freed on the GUI thread with its GL context current and must go before the
// instance. It is called there once the instance has stopped; it returns
// false when it could not free it (its window has gone), and the instance
// is then kept, reachable and never touched again.
// storage: where the file it was playing lies, for holdsStuck().
void retire(mpv_handle *mpv, mpv_render_context *softRender,
            const std::function<bool()> &freeGl = {}, const QString &storage = {});

// Whether an instance set aside while on that storage has not stopped yet:
// another file there would most likely get stuck the same way.
bool holdsStuck(const QString &storage);
// Instances set aside that have not stopped yet.
int stuckCount();

// Waits up to ms for retired instances to be destroyed; true when none is
// left (those kept for good do not count, those still to stop do).
bool waitRetired(int ms);

} // namespace MpvInstance
