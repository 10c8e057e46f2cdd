#pragma once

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

// Ends an instance without waiting for it. A helper thread frees softRender (a
// software render context, when given) and destroys the instance; until it
// is done the instance stays reachable. keep: the instance holds an OpenGL
// render context that can only go with a GL context current on the GUI
// thread, which must not wait for a stuck core; it is kept, reachable and
// never touched again.
void retire(mpv_handle *mpv, mpv_render_context *softRender, bool keep);

// Waits up to ms for retired instances to be destroyed; true when none is
// left (kept ones do not count).
bool waitRetired(int ms);

// Libraries under mpv's sound outputs print their errors to stderr; a machine
// without sound would fill the terminal.
void silenceSoundLibraries();

} // namespace MpvInstance
