#include "wildcard.h"

#include <QChar>

#include <utility>

namespace wildcard {

namespace {

template <typename Map> void decode(QStringView s, std::u32string &out, Map map)
{
    out.clear();
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
            ++i;
        }
        out.push_back(map(c));
    }
}

} // namespace

std::u32string codepoints(QStringView s)
{
    std::u32string out;
    decode(s, out, [](char32_t c) { return c; });
    return out;
}

void uppercodepoints(QStringView s, std::u32string &out)
{
    decode(s, out, [](char32_t c) -> char32_t {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
        // Kana, CJK ideographs, Yi and Hangul syllables have no case; most
        // names here are made of them, and the table lookup is not free.
        if ((c >= 0x3000 && c < 0xA640) || (c >= 0xAC00 && c < 0xD800))
            return c;
        return QChar::toUpper(c);
    });
}

Pattern::Pattern(std::u32string_view p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = p[i];
        switch (c) {
        case U'*':
            // A run of stars is one star; it keeps the match simple and fast.
            if (m_tokens.empty() || m_tokens.back().kind != Kind::Star)
                m_tokens.push_back({Kind::Star, 0, 0, 0});
            continue;
        case U'?':
            m_tokens.push_back({Kind::Any, 0, 0, 0});
            continue;
        case U'#':
            m_tokens.push_back({Kind::Digit, 0, 0, 0});
            continue;
        case U'[': {
            size_t start = i + 1;
            const bool negate = start < n && p[start] == U'!';
            if (negate)
                ++start;
            const size_t close = p.find(U']', start);
            if (close == std::u32string_view::npos)
                break; // no closing bracket: the "[" is an ordinary character
            const auto first = static_cast<unsigned>(m_ranges.size());
            for (size_t j = start; j < close; ++j) {
                if (j + 2 < close && p[j + 1] == U'-') {
                    auto lo = p[j], hi = p[j + 2];
                    if (hi < lo)
                        std::swap(lo, hi);
                    m_ranges.emplace_back(lo, hi);
                    j += 2;
                } else {
                    m_ranges.emplace_back(p[j], p[j]);
                }
            }
            const auto count = static_cast<unsigned>(m_ranges.size()) - first;
            m_tokens.push_back({negate ? Kind::NotList : Kind::List, 0, first, count});
            i = close;
            continue;
        }
        default:
            break;
        }
        m_tokens.push_back({Kind::Char, c, 0, 0});
    }
}

bool Pattern::one(const Token &t, char32_t c) const
{
    switch (t.kind) {
    case Kind::Char:
        return t.ch == c;
    case Kind::Any:
        return true;
    case Kind::Digit:
        return QChar::isDigit(c);
    case Kind::List:
    case Kind::NotList: {
        bool in = false;
        for (unsigned k = t.first; k < t.first + t.count && !in; ++k)
            in = m_ranges[k].first <= c && c <= m_ranges[k].second;
        return in != (t.kind == Kind::NotList);
    }
    case Kind::Star:
        break;
    }
    return false;
}

// Every token but the star takes exactly one character, so on a mismatch it
// is enough to go back to the last star and let it take one character more:
// earlier stars never need to take back what they took. That bounds the work
// by name length times pattern length.
bool Pattern::matches(std::u32string_view name) const
{
    const size_t np = m_tokens.size(), nn = name.size();
    size_t p = 0, n = 0;
    bool star = false;
    size_t starP = 0, starN = 0; // just after the last star, and where it began
    while (n < nn) {
        if (p < np && m_tokens[p].kind == Kind::Star) {
            star = true;
            starP = ++p;
            starN = n;
        } else if (p < np && (m_tokens[p].kind == Kind::Char ? m_tokens[p].ch == name[n]
                                                             : one(m_tokens[p], name[n]))) {
            ++p;
            ++n;
        } else if (star) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < np && m_tokens[p].kind == Kind::Star)
        ++p;
    return p == np;
}

std::optional<std::string> Pattern::utf8() const
{
    std::string out;
    for (const Token &t : m_tokens) {
        if (t.kind == Kind::Star) {
            out += '\xFF';
            continue;
        }
        if (t.kind != Kind::Char)
            return std::nullopt;
        const char32_t c = t.ch;
        if (c >= 0xD800 && c < 0xE000) {
            out += '\xFE';
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool likematch(const QString &name, const QString &pattern)
{
    return Pattern(codepoints(pattern)).matches(codepoints(name));
}

bool filematches(const QString &name, const QString &pattern)
{
    std::u32string n, p;
    uppercodepoints(name, n);
    uppercodepoints(pattern, p);
    return Pattern(p).matches(n);
}

} // namespace wildcard
