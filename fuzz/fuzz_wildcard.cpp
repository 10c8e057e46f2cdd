// The song search's wildcard match against a plain reference matcher.
//
// Input: pattern, a NUL, name (no NUL: the text is both). It is read twice,
// as UTF-8 and as UTF-16 code units, so unpaired surrogates come up too.

#include "editor/search/wildcard.h"
#include "fuzzcheck.h"

#include <QChar>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The rules read straight off the pattern text at every step, with a memo
// over (pattern position, name position): slow, but no star tricks.
class Reference {
public:
    Reference(const std::u32string &pattern, const std::u32string &name)
        : p(pattern), n(name), memo((p.size() + 1) * (n.size() + 1), Unknown)
    {
    }
    bool match() { return at(0, 0); }

private:
    enum : char { Unknown, No, Yes };
    const std::u32string &p;
    const std::u32string &n;
    std::vector<char> memo;

    bool at(size_t i, size_t j)
    {
        char &m = memo[i * (n.size() + 1) + j];
        if (m == Unknown)
            m = step(i, j) ? Yes : No;
        return m == Yes;
    }

    bool step(size_t i, size_t j)
    {
        if (i == p.size())
            return j == n.size();
        if (p[i] == U'*')
            return at(i + 1, j) || (j < n.size() && at(i, j + 1));
        if (j == n.size())
            return false;
        const char32_t c = n[j];
        switch (p[i]) {
        case U'?':
            return at(i + 1, j + 1);
        case U'#':
            return QChar::isDigit(c) && at(i + 1, j + 1);
        case U'[': {
            size_t k = i + 1;
            const bool negate = k < p.size() && p[k] == U'!';
            if (negate)
                ++k;
            const size_t close = p.find(U']', k);
            if (close == std::u32string::npos)
                break; // a plain "["
            bool in = false;
            while (k < close) {
                if (k + 2 < close && p[k + 1] == U'-') {
                    const char32_t lo = std::min(p[k], p[k + 2]), hi = std::max(p[k], p[k + 2]);
                    in = in || (lo <= c && c <= hi);
                    k += 3;
                } else {
                    in = in || p[k] == c;
                    ++k;
                }
            }
            return in != negate && at(close + 1, j + 1);
        }
        default:
            break;
        }
        return p[i] == c && at(i + 1, j + 1);
    }
};

std::u32string upper(const std::u32string &s)
{
    std::u32string out;
    for (char32_t c : s)
        out.push_back(QChar::toUpper(c));
    return out;
}

bool hasWildcard(const QString &s)
{
    for (QChar c : s) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char('['))
            return true;
    }
    return false;
}

void compare(const QString &pattern, const QString &name)
{
    const bool exact = wildcard::likematch(name, pattern);
    const bool folded = wildcard::filematches(name, pattern);

    const std::u32string p = wildcard::codepoints(pattern), n = wildcard::codepoints(name);
    // The reference recurses and keeps a table of both lengths: long inputs
    // only check the rules that need no reference.
    if (p.size() <= 64 && n.size() <= 64) {
        FUZZ_CHECK(exact == Reference(p, n).match());
        FUZZ_CHECK(folded == Reference(upper(p), upper(n)).match());
    }

    // Without wildcard characters a pattern is just a name.
    if (!hasWildcard(pattern)) {
        FUZZ_CHECK(exact == (p == n));
        FUZZ_CHECK(folded == (upper(p) == upper(n)));
    }
}

void check(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    const QString pattern = nul < 0 ? text : text.left(nul);
    const QString name = nul < 0 ? text : text.mid(nul + 1);

    compare(pattern, name);
    // The search's two patterns with the fuzzed text as the keyword.
    compare(QStringLiteral("*.") + pattern, name);
    compare(QStringLiteral("*") + pattern + QStringLiteral("*.*"), name);
    FUZZ_CHECK(wildcard::likematch(name, QStringLiteral("*")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(fuzzcheck::utf8(data, size));
    check(fuzzcheck::utf16(data, size));
    return 0;
}
