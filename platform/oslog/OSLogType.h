#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::oslog {

// The unified log's levels, from the most to the least verbose.
enum class OSLogType : std::uint8_t { debug, info, default_, error, fault };

// Lower-case name as used by BM_LOG_LEVEL and the standard-error backend.
std::string_view name(OSLogType type);
std::optional<OSLogType> logTypeFromName(std::string_view name);

// syslog priority written to the journal's PRIORITY field.
int syslogPriority(OSLogType type);

}  // namespace platform::oslog
