#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/attributed/AttributedString.h"
#include "platform/foundation/regex/RegularExpression.h"

// The search terms compiled as case-insensitive patterns, once per search rather than once per
// term and text: a keystroke marks every row of every matching section, and compiling is most of
// the cost of marking. A term is compiled when a text first needs its pattern, so plain terms on
// plain texts (asciiLiterals) never are. Used by one thread at a time.
class HighlightPatterns {
  public:
    explicit HighlightPatterns(std::vector<std::string> terms);

    const std::vector<std::string>& terms() const { return terms_; }
    // The pattern of the term at that place; null for a term that is no valid pattern.
    const platform::foundation::RegularExpression* expression(std::size_t term) const;
    // "[\"a\", \"b\"]", as the error line names the terms.
    const std::string& termsDescription() const { return termsDescription_; }
    // Per term: it is ASCII without pattern syntax, so on an ASCII text its matches are those of
    // a plain case-insensitive search (case folding only reaches beyond ASCII from other text).
    const std::vector<bool>& asciiLiterals() const { return asciiLiterals_; }

  private:
    std::vector<std::string> terms_;
    std::string termsDescription_;
    mutable std::vector<std::optional<platform::foundation::RegularExpression>> expressions_;
    mutable std::vector<bool> compiled_;
    std::vector<bool> asciiLiterals_;
};

// Marks every match of each search term in `text`: white on blue, replacing earlier colours.
// Terms are case-insensitive regular-expression patterns, used unescaped. A term that is not a
// valid pattern, or that needs more than highlightTimeLimit of matching on this text, is
// skipped with the error line "Invalid regex for [<terms>]"; the other terms are still marked.
void highlightMatches(const std::vector<std::string>& terms,
                      platform::foundation::AttributedString& text);
// The same with the terms compiled beforehand; marks and error lines are the same.
void highlightMatches(const HighlightPatterns& patterns,
                      platform::foundation::AttributedString& text);
// highlightMatches in two steps, for callers that compare before they change a text: the
// stretches it marks (byte ranges, in order, none empty, none touching another), with the same
// error lines; and the marking of those stretches.
std::vector<platform::foundation::AttributedString::Range> highlightRanges(
    const HighlightPatterns& patterns, const platform::foundation::AttributedString& text);
void applyHighlights(const std::vector<platform::foundation::AttributedString::Range>& ranges,
                     platform::foundation::AttributedString& text);

// The bound of one term's search in one text, in the regular-expression engine's steps (about
// a millisecond each): a pattern typed into the search field must not stall the main actor.
inline constexpr std::int32_t highlightTimeLimit = 5;
