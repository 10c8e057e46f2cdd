// Display names of arbitrary paths: never a folder separator in the result,
// always the file name without its last extension.

#include "fuzzcheck.h"
#include "playlist/getname.h"

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// The name as a reader would work it out: the part after the last separator,
// cut at its own last dot.
QString expected(const QString &path)
{
    qsizetype start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    const QString tail = path.mid(start);
    const qsizetype dot = tail.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? tail : tail.left(dot);
}

void check(const QString &path)
{
    const QString name = getname(path);
    FUZZ_CHECK(name == expected(path));
    FUZZ_CHECK(!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')));
    // The name put back into a folder with an extension comes out unchanged.
    FUZZ_CHECK(getname(QStringLiteral("D:\\KTV\\") + name + QStringLiteral(".mpg")) == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(fuzzcheck::utf8(data, size));
    check(fuzzcheck::utf16(data, size));
    return 0;
}
