#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// A set of Unicode scalars. Only the predefined sets that the programs use exist; their members
// are those of the original platform's sets, which differ from ICU's notion of white space
// (U+200B is a member of whitespaces, U+FEFF and U+180E are not).
class CharacterSet {
  public:
    // Space separators (Zs), the tab and U+200B.
    static const CharacterSet& whitespaces();
    // U+000A–U+000D, U+0085, U+2028, U+2029.
    static const CharacterSet& newlines();
    static const CharacterSet& whitespacesAndNewlines();

    bool contains(char32_t scalar) const;

  private:
    struct Interval {
        char32_t first;
        char32_t last;
    };
    explicit CharacterSet(std::vector<Interval> intervals) : intervals_(std::move(intervals)) {}

    std::vector<Interval> intervals_;
};

// `utf8` without the members of `set` at either end. Malformed UTF-8 is read with U+FFFD in
// place of each bad sequence (U+FFFD is never a member of a predefined set).
std::string trimmingCharacters(std::string_view utf8, const CharacterSet& set);

// The pieces of `utf8` between members of `set`, empty pieces included (as the original
// platform's components(separatedBy:) gives them); "" gives one empty piece.
std::vector<std::string> components(std::string_view utf8, const CharacterSet& set);

}  // namespace platform::foundation
