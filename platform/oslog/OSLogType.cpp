/*
 * Maps log levels to their names and back through one table, and to syslog priorities through a
 * switch.
 */
#include "platform/oslog/OSLogType.h"

#include <syslog.h>

#include <array>
#include <utility>

namespace platform::oslog {

namespace {
constexpr std::array<std::pair<OSLogType, std::string_view>, 5> kNames{{
    {OSLogType::debug, "debug"},
    {OSLogType::info, "info"},
    {OSLogType::default_, "default"},
    {OSLogType::error, "error"},
    {OSLogType::fault, "fault"},
}};
}  // namespace

std::string_view name(OSLogType type) {
    for (const auto& [t, n] : kNames)
        if (t == type) return n;
    // Reached only by a value outside the table, such as one cast from an integer.
    return "default";
}

// The match is exact and case-sensitive: "info" is found, "Info" gives nullopt.
std::optional<OSLogType> logTypeFromName(std::string_view name) {
    for (const auto& [t, n] : kNames)
        if (n == name) return t;
    return std::nullopt;
}

// default_ becomes LOG_NOTICE, which keeps it between info and error in syslog's order too.
int syslogPriority(OSLogType type) {
    switch (type) {
        case OSLogType::debug:
            return LOG_DEBUG;
        case OSLogType::info:
            return LOG_INFO;
        case OSLogType::default_:
            return LOG_NOTICE;
        case OSLogType::error:
            return LOG_ERR;
        case OSLogType::fault:
            return LOG_CRIT;
    }
    return LOG_NOTICE;
}

}  // namespace platform::oslog
