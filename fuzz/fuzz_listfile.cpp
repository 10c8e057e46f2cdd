// Play-list file bytes in, entries out. Whatever the bytes, reading ends and
// gives one entry per carriage return (up to the list's limit). Saving those
// entries and reading them again gives the same list, except that a name kept
// as its own bytes may come back as the code page's text of them; saving that
// writes the very same bytes. No byte-order mark goes anywhere but the start.

#include "fuzzcheck.h"
#include "platform/nativename.h"
#include "playlist/listformat.h"

#include <algorithm>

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
    const QStringList reread = Module1::parseListFile(saved);
    FUZZ_CHECK(reread.size() == entries.size());
    FUZZ_CHECK(Module1::listFileBytes(reread) == saved);
    if (!std::any_of(entries.begin(), entries.end(), nativename::hasEscapes))
        FUZZ_CHECK(reread == entries);
    FUZZ_CHECK(saved.indexOf("\xEF\xBB\xBF", 1) < 0 || bytes.contains("\xEF\xBB\xBF"));
    return 0;
}
