/*
 * Defines the logging category, which by default prints only warnings and worse.
 */
#include "mpvlog.h"

Q_LOGGING_CATEGORY(lcMpv, "quillsong.mpv", QtWarningMsg)
