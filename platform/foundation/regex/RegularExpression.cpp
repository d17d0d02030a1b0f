/*
 * Compiles a pattern with ICU and searches UTF-16 text with it. The constructor compiles once, and
 * the object owns the result until it is destroyed or moved from. Both range searches that return
 * results and the one that counts go through enumerate, which clones the compiled pattern, sets it
 * up for the text and range, and passes each match to a visitor that decides whether to go on.
 * Ranges are counted in UTF-16 units. A moved-from object throws std::logic_error when searched.
 */
#include "platform/foundation/regex/RegularExpression.h"

#include "platform/foundation/regex/RegexError.h"
#include "platform/foundation/text/UTF16.h"

#include <unicode/uregex.h>

#include <climits>
#include <stdexcept>
#include <utility>

namespace platform::foundation {

namespace {

// Options are translated one by one, so their bit values need not agree with ICU's; a bit not
// listed here has no effect.
uint32_t icuFlags(RegularExpression::Options options) {
    uint32_t flags = 0;
    if (options & RegularExpression::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpression::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & RegularExpression::ignoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & RegularExpression::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & RegularExpression::anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & RegularExpression::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & RegularExpression::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

// Closes a search's clone however enumerate ends, including by an exception from the visitor.
struct MatcherCloser {
    void operator()(URegularExpression* matcher) const { uregex_close(matcher); }
};
using Matcher = std::unique_ptr<URegularExpression, MatcherCloser>;

}  // namespace

RegularExpression::RegularExpression(std::string_view pattern, Options options)
    : pattern_(pattern), options_(options) {
    const std::u16string utf16 = toUTF16(pattern);
    // ICU lengths are signed 32-bit, so a longer pattern must be refused before the cast below.
    if (utf16.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw InvalidPatternError(pattern_, "pattern too long");
    }
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes length 0 for a mistake; the empty pattern is passed NUL-terminated instead.
    const int32_t length = utf16.empty() ? -1 : static_cast<int32_t>(utf16.size());
    compiled_ = uregex_open(utf16.c_str(), length, icuFlags(options), &parseError, &status);
    if (U_FAILURE(status)) {
        // The destructor does not run when a constructor throws, so anything ICU opened has to be
        // closed here.
        if (compiled_ != nullptr) uregex_close(compiled_);
        compiled_ = nullptr;
        throw InvalidPatternError(pattern_, std::string(u_errorName(status)) + " at offset " +
                                                std::to_string(parseError.offset));
    }
}

RegularExpression::~RegularExpression() {
    if (compiled_ != nullptr) uregex_close(compiled_);
}

// Leaves the source with a null compiled_, so its destructor closes nothing and the pattern has
// one owner.
RegularExpression::RegularExpression(RegularExpression&& other) noexcept
    : pattern_(std::move(other.pattern_)),
      options_(other.options_),
      timeLimit_(other.timeLimit_),
      compiled_(std::exchange(other.compiled_, nullptr)) {}

RegularExpression& RegularExpression::operator=(RegularExpression&& other) noexcept {
    // Without this test a self-move would close the pattern and then store the closed pointer
    // again.
    if (this != &other) {
        if (compiled_ != nullptr) uregex_close(compiled_);
        pattern_ = std::move(other.pattern_);
        options_ = other.options_;
        timeLimit_ = other.timeLimit_;
        compiled_ = std::exchange(other.compiled_, nullptr);
    }
    return *this;
}

// Leaves out group 0, the whole match: "(a)(b)" gives 2, while each of its results holds 3 ranges.
std::size_t RegularExpression::numberOfCaptureGroups() const {
    if (compiled_ == nullptr) throw std::logic_error("RegularExpression used after a move");
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(compiled_, &status);
    return U_SUCCESS(status) ? static_cast<std::size_t>(groups) : 0;
}

// Calls visit with each match in order until it returns false or no match is left. The matcher
// only borrows text, which must stay alive and unchanged for the whole call.
template <typename Visitor>
void RegularExpression::enumerate(std::u16string_view text, NSRange range, Visitor&& visit) const {
    if (compiled_ == nullptr) throw std::logic_error("RegularExpression used after a move");
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw std::out_of_range("text too long for a regular-expression search");
    }
    const auto length = static_cast<std::int64_t>(text.size());
    // Subtracting avoids the overflow that location + length could cause. With 10 units, location
    // 4 and length 7 fail because 7 > 6, while location 10 with length 0 is a valid empty range at
    // the end.
    if (range.location < 0 || range.length < 0 || range.location > length ||
        range.length > length - range.location) {
        throw std::out_of_range("range outside the text of a regular-expression search");
    }

    // The compiled pattern is shared; each search gets its own matcher state.
    UErrorCode status = U_ZERO_ERROR;
    Matcher matcher(uregex_clone(compiled_, &status));
    if (U_FAILURE(status)) throw RegexError("ICU could not set up a regular-expression search");
    // ICU wants a non-null buffer even for an empty text.
    static const char16_t empty[1] = {0};
    uregex_setText(matcher.get(), text.empty() ? empty : text.data(),
                   static_cast<int32_t>(text.size()), &status);
    // Must follow uregex_setText, which resets the region. With ICU's default bounds, ^ and $
    // match at the edges of the range and lookaround does not see past them.
    uregex_setRegion(matcher.get(), static_cast<int32_t>(range.location),
                     static_cast<int32_t>(range.upperBound()), &status);
    uregex_setTimeLimit(matcher.get(), timeLimit_, &status);
    // ICU calls do nothing once status holds a failure, so this one check covers the three calls
    // above.
    if (U_FAILURE(status)) throw RegexError("ICU could not set up a regular-expression search");

    const int32_t groups = uregex_groupCount(matcher.get(), &status);
    while (true) {
        // Continues after the previous match and moves on past an empty one, so "a*" on "b"
        // matches at 0 and 1 and then stops.
        const UBool found = uregex_findNext(matcher.get(), &status);
        if (status == U_REGEX_TIME_OUT)
            throw RegexLimitError(RegexLimitError::Limit::time, pattern_);
        if (status == U_REGEX_STACK_OVERFLOW) {
            throw RegexLimitError(RegexLimitError::Limit::stack, pattern_);
        }
        if (U_FAILURE(status)) {
            throw RegexError(std::string("Regular-expression search failed: ") +
                             u_errorName(status));
        }
        if (!found) return;
        TextCheckingResult result;
        result.ranges.reserve(static_cast<std::size_t>(groups) + 1);
        for (int32_t group = 0; group <= groups; ++group) {
            const int32_t start = uregex_start(matcher.get(), group, &status);
            const int32_t end = uregex_end(matcher.get(), group, &status);
            // ICU reports -1 for a group that took no part. For "(a)|(b)" on "b", group 1 becomes
            // notFound with length 0 and group 2 becomes location 0, length 1, so indexes still
            // equal group numbers.
            if (start < 0) {
                result.ranges.push_back(NSRange{NSRange::notFound, 0});
            } else {
                result.ranges.push_back(NSRange{start, end - start});
            }
        }
        if (U_FAILURE(status)) {
            throw RegexError(std::string("Regular-expression search failed: ") +
                             u_errorName(status));
        }
        if (!visit(std::move(result))) return;
    }
}

// Collects every match. If a limit is hit partway, the exception discards those already found.
std::vector<TextCheckingResult> RegularExpression::matches(std::u16string_view text,
                                                           NSRange range) const {
    std::vector<TextCheckingResult> results;
    enumerate(text, range, [&](TextCheckingResult&& result) {
        results.push_back(std::move(result));
        return true;
    });
    return results;
}

// The ranges refer to the converted text and not to bytes of utf8: in "éa" the "a" is at 1, though
// its byte offset is 2.
std::vector<TextCheckingResult> RegularExpression::matches(std::string_view utf8) const {
    const std::u16string text = toUTF16(utf8);
    return matches(text, NSRange{0, static_cast<std::int64_t>(text.size())});
}

std::optional<TextCheckingResult> RegularExpression::firstMatch(std::u16string_view text,
                                                                NSRange range) const {
    std::optional<TextCheckingResult> first;
    enumerate(text, range, [&](TextCheckingResult&& result) {
        first = std::move(result);
        // Returning false ends the search, so no time is spent on later matches. With no match at
        // all, first stays empty.
        return false;
    });
    return first;
}

std::size_t RegularExpression::numberOfMatches(std::u16string_view text, NSRange range) const {
    std::size_t count = 0;
    enumerate(text, range, [&](TextCheckingResult&&) {
        ++count;
        return true;
    });
    return count;
}

std::string RegularExpression::escapedPattern(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // ICU's metacharacters, plus those that mean something under allowCommentsAndWhitespace.
    static constexpr std::string_view special = "\\*?+[](){}^$|./#- ";
    // "a.b" becomes "a\.b". Going byte by byte keeps UTF-8 intact, because the special characters
    // are ASCII and no byte of a multi-byte character equals one. Under ignoreMetacharacters the
    // added backslashes would be matched literally.
    for (const char c : text) {
        if (special.find(c) != std::string_view::npos) escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace platform::foundation
