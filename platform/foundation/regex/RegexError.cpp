/*
 * Builds the messages of the regular-expression errors, each quoting the pattern, and stores what
 * callers can query.
 */
#include "platform/foundation/regex/RegexError.h"

namespace platform::foundation {

// The base is initialised before pattern_, so the message is composed before the pattern is moved
// from.
InvalidPatternError::InvalidPatternError(std::string pattern, const std::string& reason)
    : RegexError("Invalid regular expression pattern \"" + pattern + "\": " + reason),
      pattern_(std::move(pattern)) {}

RegexLimitError::RegexLimitError(Limit limit, const std::string& pattern)
    : RegexError(std::string(limit == Limit::time ? "Regular expression ran out of time"
                                                  : "Regular expression ran out of stack") +
                 " for pattern \"" + pattern + "\""),
      limit_(limit) {}

}  // namespace platform::foundation
