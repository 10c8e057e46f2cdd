#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property ends the run at once, so libFuzzer keeps the input as a
// crash and the replay test fails on it.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzzcheck::fail(#cond, __FILE__, __LINE__);                                            \
    } while (false)

namespace fuzzcheck {

[[noreturn]] inline void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// Bytes as UTF-16 code units, so any QString can be reached, unpaired
// surrogates included; an odd last byte is dropped.
inline QString utf16(const uint8_t *data, size_t size)
{
    QString s(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        s[static_cast<qsizetype>(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return s;
}

inline QString utf8(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

} // namespace fuzzcheck

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
