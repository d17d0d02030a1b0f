#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform::foundation {

// Everything a regular expression can fail with. Callers that only need to know "this pattern
// cannot be used" catch this base.
class RegexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The pattern does not compile. Carries what the original platform's error carries: the Cocoa
// domain, code 2048 and the pattern as the invalid value.
class InvalidPatternError : public RegexError {
  public:
    static constexpr const char* domain = "NSCocoaErrorDomain";
    static constexpr std::int64_t code = 2048;

    InvalidPatternError(std::string pattern, const std::string& reason);
    const std::string& pattern() const { return pattern_; }

  private:
    std::string pattern_;
};

// A match ran into the expression's time limit or the matcher's backtracking stack limit; the
// pattern is valid but too costly for this text.
class RegexLimitError : public RegexError {
  public:
    enum class Limit { time, stack };

    RegexLimitError(Limit limit, const std::string& pattern);
    Limit limit() const { return limit_; }

  private:
    Limit limit_;
};

}  // namespace platform::foundation
