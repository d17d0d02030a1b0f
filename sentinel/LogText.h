#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text from the GUI app's peer, fit for one log line: control characters written as escapes
// (\n, \t, \u{1B}, ...), at most `limit` bytes of it kept, cut on a character boundary with "…".
std::string logText(std::string_view text, std::size_t limit = 256);

// How an optional text reads in the log: nil, or Optional("...") with quotes and backslashes
// escaped as well.
std::string describe(const std::optional<std::string>& value);
