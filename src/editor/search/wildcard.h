#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The song search's wildcard match.
//
//  *       any run of characters, none included
//  ?       any one character
//  #       any one decimal digit (full-width digits count: they are digits)
//  [list]  any one character of the list; [!list] any one not in it; a-z in a
//          list is the range between the two, in either order; a hyphen at
//          either end of a list stands for itself
//  other   itself
//
// A list ends at the first "]", so "[]" matches no character and "[!]" any one.
// A "[" with no "]" after it is an ordinary character: keywords such as
// "[Live" still find "[Live] song.mpg" instead of finding nothing.
//
// Characters are Unicode code points: a character outside the Basic
// Multilingual Plane is one character for "?", although it takes two UTF-16
// units. Unpaired surrogates count as one character each.
//
// The match is exact; callers upper-case both sides when letter case should
// not matter. Time grows with length of name times length of pattern at most.
namespace wildcard {

// The code points of s.
std::u32string codepoints(QStringView s);

// The code points of s, each mapped to its upper case (one code point to
// one, so "?" still stands for one character of the name). Reuses out.
void uppercodepoints(QStringView s, std::u32string &out);

// A pattern parsed once, to match many names.
class Pattern {
public:
    explicit Pattern(std::u32string_view pattern);
    bool matches(std::u32string_view name) const;
    // The pattern as UTF-8 with each star as the byte 0xFF, which UTF-8
    // never holds, when it has nothing but stars and characters; nothing
    // otherwise. A lone surrogate, which no UTF-8 name holds, is 0xFE.
    std::optional<std::string> utf8() const;

private:
    enum class Kind : unsigned char { Star, Any, Digit, Char, List, NotList };
    struct Token {
        Kind kind;
        char32_t ch;    // Char
        unsigned first; // List, NotList: ranges [first, first + count)
        unsigned count;
    };
    bool one(const Token &t, char32_t c) const;

    std::vector<Token> m_tokens;
    std::vector<std::pair<char32_t, char32_t>> m_ranges;
};

// Whether name matches pattern, letter case included. For the fuzzer and
// tests: any input is safe.
bool likematch(const QString &name, const QString &pattern);

// The search's comparison: the name and the pattern both upper-cased.
bool filematches(const QString &name, const QString &pattern);

} // namespace wildcard
