#pragma once

#include "wildcard.h"

#include <QByteArrayView>

#include <optional>
#include <string>

// The search's match of one file name, given as the file system's bytes,
// against an upper-cased pattern. Most names are UTF-8 whose letters beyond
// ASCII have no case (Chinese); with a pattern of stars and characters only,
// those are matched on their bytes, ASCII letters folded, and no text is
// made of them. Every other name is matched as wildcard.h does: its shown
// text (GBK names as GBK), upper-cased. Both ways give the same answer.
namespace search {

class NameMatcher {
public:
    explicit NameMatcher(std::u32string_view upperPattern);
    bool matches(QByteArrayView name);

private:
    wildcard::Pattern m_pattern;
    std::optional<std::string> m_bytes; // m_pattern.utf8()
    std::u32string m_name;              // the text under test, reused
};

} // namespace search
