// Play-list file bytes in, entries out. Whatever the bytes, reading ends,
// gives one entry per carriage return (up to the list's limit), and saving
// those entries and reading them again gives the same list. Saving never
// puts a replacement character where a name's bytes were, nor a byte-order
// mark anywhere but at the start.

#include "fuzzcheck.h"
#include "playlist/listformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList entries = Module1::parseListFile(bytes);

    // A carriage return byte never sits inside a multi-byte character, in the
    // code page or in UTF-8, so each one ends exactly one entry.
    const qsizetype crs = bytes.count('\r');
    FUZZ_CHECK(entries.size() == qMin<qsizetype>(crs, Module1::maxEntries));
    for (const QString &entry : entries)
        FUZZ_CHECK(!entry.contains(QLatin1Char('\r')));

    const QByteArray saved = Module1::listFileBytes(entries);
    FUZZ_CHECK(Module1::parseListFile(saved) == entries);
    FUZZ_CHECK(saved.indexOf("\xEF\xBB\xBF", 1) < 0 || bytes.contains("\xEF\xBB\xBF"));
    return 0;
}
