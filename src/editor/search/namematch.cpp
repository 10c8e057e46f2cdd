#include "namematch.h"

#include "platform/filesystem.h"
#include "platform/nativename.h"

#include <QChar>

#include <cstring>

namespace search {

namespace {

// The code point of the valid UTF-8 sequence at s[i] and its length; length
// 0 where none starts there (overlong forms and surrogates are not valid).
qsizetype decode(const unsigned char *s, qsizetype n, qsizetype i, char32_t &c)
{
    const auto cont = [&](qsizetype k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return k < n && s[k] >= lo && s[k] <= hi;
    };
    const unsigned char b = s[i];
    if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
        c = char32_t(b & 0x1F) << 6 | (s[i + 1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && cont(i + 1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) &&
        cont(i + 2)) {
        c = char32_t(b & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && cont(i + 1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) &&
        cont(i + 2) && cont(i + 3)) {
        c = char32_t(b & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12 |
            char32_t(s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
        return 4;
    }
    return 0;
}

// Whether the name is valid UTF-8 and upper-casing changes none of its
// characters beyond ASCII, as wildcard::uppercodepoints() upper-cases them.
// Then its bytes, ASCII letters folded, are its upper-cased text.
bool plainName(const unsigned char *s, qsizetype n)
{
    for (qsizetype i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U+3000 to U+9FFF, kana and most ideographs, have no case: the
        // common case is told from the bytes alone.
        if (s[i] >= 0xE3 && s[i] <= 0xE9 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        char32_t c = 0;
        const qsizetype len = decode(s, n, i, c);
        if (len == 0)
            return false;
        i += len;
        const bool caseless = (c >= 0x3000 && c < 0xA640) || (c >= 0xAC00 && c < 0xD800);
        if (!caseless && QChar::toUpper(c) != c)
            return false;
    }
    return true;
}

// Pattern::matches() on bytes. A character of the pattern starts with a byte
// that only starts characters in UTF-8, so its bytes match a whole character
// of the name or nothing.
bool bytesMatch(std::string_view pattern, const unsigned char *name, qsizetype nn)
{
    const auto np = qsizetype(pattern.size());
    const auto *p = reinterpret_cast<const unsigned char *>(pattern.data());
    qsizetype pi = 0, ni = 0, starP = 0, starN = 0;
    bool star = false;
    // Moves the last star's end on to where the byte after it can match:
    // false when nowhere, and then the name cannot match at all.
    const auto nextTry = [&] {
        if (starP == np)
            return true;
        const unsigned char want = p[starP];
        if (want != 0xFF && !(want >= 'A' && want <= 'Z')) {
            const void *at = std::memchr(name + starN, want, size_t(nn - starN));
            if (!at)
                return false;
            starN = static_cast<const unsigned char *>(at) - name;
        }
        pi = starP;
        ni = starN;
        return true;
    };
    while (ni < nn) {
        const unsigned char c = name[ni];
        if (pi < np && p[pi] == 0xFF) {
            star = true;
            starP = ++pi;
            starN = ni;
            if (starP == np)
                return true; // a star at the end takes the rest
            if (!nextTry())
                return false;
        } else if (pi < np && p[pi] == ((c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c)) {
            ++pi;
            ++ni;
        } else if (star) {
            ++starN;
            if (!nextTry())
                return false;
        } else {
            return false;
        }
    }
    while (pi < np && p[pi] == 0xFF)
        ++pi;
    return pi == np;
}

} // namespace

NameMatcher::NameMatcher(std::u32string_view upperPattern)
    : m_pattern(upperPattern), m_bytes(m_pattern.utf8())
{}

bool NameMatcher::matches(QByteArrayView name)
{
    const auto *s = reinterpret_cast<const unsigned char *>(name.data());
    if (m_bytes && plainName(s, name.size()))
        return bytesMatch(*m_bytes, s, name.size());
    // Keywords are typed as shown: a name that is not UTF-8 matches as its
    // readable text.
    const QString text = nativename::fromBytes(name);
    wildcard::uppercodepoints(nativename::hasEscapes(text) ? fs::display(text) : text, m_name);
    return m_pattern.matches(m_name);
}

} // namespace search
