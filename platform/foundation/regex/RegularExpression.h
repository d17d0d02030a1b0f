#pragma once

#include "platform/foundation/text/NSRange.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct URegularExpression;

namespace platform::foundation {

// One match: the whole match's range and one range per capture group (group 0 is the whole
// match; a group that took no part has location NSRange::notFound). Ranges count UTF-16 units.
struct TextCheckingResult {
    std::vector<NSRange> ranges;

    NSRange range() const { return ranges.front(); }
    NSRange range(std::size_t group) const { return ranges.at(group); }
    std::size_t numberOfRanges() const { return ranges.size(); }
};

// NSRegularExpression on ICU's engine, which is what the original platform uses, so the same
// pattern matches the same text in the same places: UTF-16 subjects, ICU case folding under
// caseInsensitive ("straße" matches "STRASSE", "k" matches the Kelvin sign).
//
// A compiled expression can be used from several threads at once: every search works on its own
// matcher.
class RegularExpression {
  public:
    enum Option : unsigned {
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1,
        ignoreMetacharacters = 1u << 2,
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,
        useUnixLineSeparators = 1u << 5,
        useUnicodeWordBoundaries = 1u << 6,
    };
    using Options = unsigned;

    // Throws InvalidPatternError.
    explicit RegularExpression(std::string_view pattern, Options options = 0);
    ~RegularExpression();
    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    const std::string& pattern() const { return pattern_; }
    Options options() const { return options_; }
    std::size_t numberOfCaptureGroups() const;

    // Bounds the work of one search (one call of the matching operations below) in ICU's match
    // steps, which are on the order of a millisecond each; 0, the default, means no bound. A
    // search that exceeds it throws RegexLimitError, so that a pathological pattern typed by a
    // user cannot stall the thread that searches.
    void setTimeLimit(std::int32_t steps) { timeLimit_ = steps; }
    std::int32_t timeLimit() const { return timeLimit_; }

    // All non-overlapping matches inside `range` of `text`, in order. A range outside the text
    // throws std::out_of_range. Throws RegexLimitError.
    std::vector<TextCheckingResult> matches(std::u16string_view text, NSRange range) const;
    // The same over the whole of a UTF-8 text; ranges still count UTF-16 units of it.
    std::vector<TextCheckingResult> matches(std::string_view utf8) const;

    std::optional<TextCheckingResult> firstMatch(std::u16string_view text, NSRange range) const;
    std::size_t numberOfMatches(std::u16string_view text, NSRange range) const;

    // The pattern that matches `text` literally.
    static std::string escapedPattern(std::string_view text);

  private:
    template <typename Visitor>
    void enumerate(std::u16string_view text, NSRange range, Visitor&& visit) const;

    std::string pattern_;
    Options options_ = 0;
    std::int32_t timeLimit_ = 0;
    URegularExpression* compiled_ = nullptr;
};

}  // namespace platform::foundation
