#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/model/Json.h"

namespace health {

// How serious a warning is, coded as its text. The enumerators carry their weights, so the
// built-in comparisons give low < medium < high.
enum class Severity { high = 3, medium = 2, low = 1 };

// "high", "medium" or "low".
std::string_view rawValue(Severity severity);
// Exactly one of the three texts, case-sensitive; no case for any other text.
std::optional<Severity> severityFromRawValue(std::string_view text);

}  // namespace health

template <>
struct model::Coder<health::Severity> {
    static health::Severity decode(const JSONValue& value, CodingPath& path);
    static Json encode(health::Severity value);
};

// The hash of its text value.
template <>
struct std::hash<health::Severity> {
    std::size_t operator()(health::Severity severity) const;
};
