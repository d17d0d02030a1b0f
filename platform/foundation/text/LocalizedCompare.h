#pragma once

#include <string_view>

namespace platform::foundation {

enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

// String.localizedCaseInsensitiveCompare: the collation of the current locale with spaces and
// punctuation counted, case ignored and accents counted ("a" same as "A", "e" before "é",
// "file10" before "file9"). The current locale is ICU's default (from LC_ALL, LC_COLLATE or
// LANG); the C/POSIX locale is treated as en_US, as a desktop session never sorts in byte order.
ComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// The same with an explicit ICU locale identifier ("en_US", "sv_SE", "de").
ComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                 std::string_view localeID);

}  // namespace platform::foundation
