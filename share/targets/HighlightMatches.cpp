/*
 * Finds where search terms occur in a text and recolours those stretches. A plain ASCII term on an
 * ASCII text is searched byte by byte; any other pairing runs a regular expression that
 * HighlightPatterns compiles on first need and keeps. Both ways yield UTF-16 ranges, which become
 * byte ranges and are then sorted and merged. Finding leaves the text untouched, so the ranges
 * must be applied to a text with the same string.
 */
#include "share/targets/HighlightMatches.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "backendlink/ErrorDescription.h"
#include "core/logging/BMLog.h"
#include "platform/foundation/attributed/AttributeContainer.h"
#include "platform/foundation/attributed/Color.h"
#include "platform/foundation/regex/RegexError.h"
#include "platform/foundation/regex/RegularExpression.h"
#include "platform/foundation/text/UTF16.h"

namespace {

using platform::foundation::AttributeContainer;
using platform::foundation::Color;
using platform::foundation::RegularExpression;

// The term array as the platform prints an array of texts: ["a", "b"].
std::string describeTerms(const std::vector<std::string>& terms) {
    std::string out = "[";
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) out += ", ";
        out += debugQuoted(terms[i]);
    }
    out += "]";
    return out;
}

// Letters, digits and the punctuation that means nothing in a pattern.
bool isASCIILiteral(std::string_view term) {
    // Refusing the empty term keeps it away from literalMatches, where a zero length would match
    // at once and never move the position forward.
    if (term.empty()) return false;
    return std::all_of(term.begin(), term.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters are left to the pattern engine, like the characters listed below:
        // "a-b" is a literal, "a.b" is a pattern.
        if (u >= 0x80 || u < 0x20) return false;
        return std::string_view("\\^$.|?*+()[]{}#").find(c) == std::string_view::npos;
    });
}

// Folds only A to Z, whatever the locale; other bytes come back unchanged.
char foldASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The non-overlapping case-insensitive occurrences of an ASCII literal in an ASCII text, as
// UTF-16 ranges (one unit per byte here), left to right like the pattern engine finds them.
std::vector<platform::foundation::NSRange> literalMatches(std::string_view text,
                                                          std::string_view term) {
    std::vector<platform::foundation::NSRange> found;
    std::size_t at = 0;
    // Adding on the left avoids the unsigned wrap of text.size() - term.size(); a term longer than
    // the text simply finds nothing.
    while (at + term.size() <= text.size()) {
        std::size_t i = 0;
        while (i < term.size() && foldASCII(text[at + i]) == foldASCII(term[i]))
            ++i;
        if (i == term.size()) {
            found.push_back(
                {static_cast<std::int64_t>(at), static_cast<std::int64_t>(term.size())});
            // Jumping past the whole match keeps results from overlapping: "aa" in "aaaa" is found
            // at 0 and 2, not at 1.
            at += term.size();
        } else {
            ++at;
        }
    }
    return found;
}

}  // namespace

// The later members are built from terms_, not from the moved-from parameter, so terms_ must stay
// declared before them. The per-term vectors all have one entry for each term, at the same index.
HighlightPatterns::HighlightPatterns(std::vector<std::string> terms)
    : terms_(std::move(terms)),
      termsDescription_(describeTerms(terms_)),
      expressions_(terms_.size()),
      compiled_(terms_.size(), false) {
    asciiLiterals_.reserve(terms_.size());
    for (const auto& term : terms_) asciiLiterals_.push_back(isASCIILiteral(term));
}

// The index must be below terms().size(); it is not checked. The pointer leads into expressions_,
// which keeps its size after construction, so it holds as long as this object stays in place.
const RegularExpression* HighlightPatterns::expression(std::size_t term) const {
    if (!compiled_[term]) {
        // Set before compiling, so a term that throws counts as tried: its slot stays empty and
        // later calls give null without compiling again.
        compiled_[term] = true;
        try {
            RegularExpression expression(terms_[term], RegularExpression::caseInsensitive);
            expression.setTimeLimit(highlightTimeLimit);
            expressions_[term].emplace(std::move(expression));
        } catch (const platform::foundation::RegexError&) {
        }
    }
    return expressions_[term] ? &*expressions_[term] : nullptr;
}

void highlightMatches(const std::vector<std::string>& terms,
                      platform::foundation::AttributedString& text) {
    highlightMatches(HighlightPatterns(terms), text);
}

std::vector<platform::foundation::AttributedString::Range> highlightRanges(
    const HighlightPatterns& patterns, const platform::foundation::AttributedString& text) {
    using Range = platform::foundation::AttributedString::Range;
    std::vector<Range> ranges;
    const std::string& plain = text.string();
    const bool asciiText = platform::foundation::isASCII(plain);
    for (std::size_t t = 0; t < patterns.terms().size(); ++t) {
        std::vector<platform::foundation::NSRange> matches;
        if (asciiText && patterns.asciiLiterals()[t]) {
            // Most typed terms: the same places without running the pattern engine.
            matches = literalMatches(plain, patterns.terms()[t]);
        } else {
            // An invalid term, and one that runs out of time on this text, are both skipped
            // with the line, once per text.
            const RegularExpression* expression = patterns.expression(t);
            bool usable = expression != nullptr;
            if (usable) {
                try {
                    for (const auto& match : expression->matches(plain))
                        matches.push_back(match.range());
                } catch (const platform::foundation::RegexError&) {
                    usable = false;
                }
            }
            if (!usable) {
                BMLog::shared().error("Invalid regex for " + patterns.termsDescription(),
                                      LogTag::general);
                // Leaves out this term alone; ranges gathered from earlier terms stay.
                continue;
            }
        }
        for (const auto& match : matches) {
            // In an ASCII text every UTF-16 unit is one byte.
            const auto range = asciiText
                                   ? std::optional<Range>(Range{
                                         static_cast<std::size_t>(match.location),
                                         static_cast<std::size_t>(match.location + match.length)})
                                   : text.range(match);
            // A pattern such as "x*" can match zero characters, and the conversion can give no
            // range; neither leaves anything to colour.
            if (range && !range->empty()) ranges.push_back(*range);
        }
    }
    // Marking the same colours twice changes nothing, so overlapping and touching stretches
    // make one.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.lower < b.lower; });
    std::vector<Range> merged;
    for (const auto& range : ranges) {
        // The upper end is exclusive, so <= also joins touching ranges: 0-3 and 3-5 make 0-5. The
        // max matters for a range inside an earlier one: 0-9 followed by 2-4 stays 0-9.
        if (!merged.empty() && range.lower <= merged.back().upper) {
            merged.back().upper = std::max(merged.back().upper, range.upper);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

void applyHighlights(const std::vector<platform::foundation::AttributedString::Range>& ranges,
                     platform::foundation::AttributedString& text) {
    if (ranges.empty()) return;
    AttributeContainer marked;
    marked.backgroundColor = Color::blue();
    marked.foregroundColor = Color::white();
    for (const auto& range : ranges)
        text.mergeAttributes(marked, range, AttributeContainer::MergePolicy::keepNew);
}

void highlightMatches(const HighlightPatterns& patterns,
                      platform::foundation::AttributedString& text) {
    // The ranges are complete before applyHighlights starts to change the same text.
    applyHighlights(highlightRanges(patterns, text), text);
}
