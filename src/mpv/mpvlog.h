#pragma once

#include <QLoggingCategory>

// mpv's own messages and the engine's notes; off unless a developer turns
// them on with QT_LOGGING_RULES="quillsong.mpv.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcMpv)
