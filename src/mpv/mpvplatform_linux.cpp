// mpv's set-up on Linux.
#include "mpvplatform.h"

#include <QDir>
#include <QStringList>
#include <QtGlobal>

#include <dlfcn.h>

namespace mpvplatform {

namespace {
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}
} // namespace

const char *audioOutputs()
{
    // The sound systems of a Linux desktop; mpv's other guesses (SDL) only
    // add start-up work and noise where none of these works.
    return "pipewire,pulse,alsa,jack";
}

const char *osdFont()
{
    return "WenQuanYi Zen Hei";
}

bool hasRenderNode()
{
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System)
                .isEmpty();
}

void silenceSoundLibraries()
{
    // PipeWire's client library logs its own warnings unless told otherwise;
    // a developer's own setting stays.
    if (qEnvironmentVariableIsEmpty("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", "0");
    // libasound (linked by mpv) prints every failed device open. Looked up at
    // run time: the program itself does not link it.
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(&quietAlsa);
}

} // namespace mpvplatform
