/*
 * Converts tags to their texts and back through one table indexed by the enum's numeric value, so
 * the table, the enum and allCases must keep the same order.
 */
#include "core/logging/LogTag.h"

namespace {

// A name left out would still compile and leave an empty text at the end.
constexpr std::array<std::string_view, LogTags::allCases.size()> kRawValues{
    "general", "appLaunch",  "appUpdates",    "startOnLogin", "onDemand",       "crewnetLock",
    "intents", "appIntents", "keyExpiry",     "login",        "backendManager", "restart",
    "crewfs",  "skiff",      "statusBarItem", "xpc",          "userDefaults",   "logtap",
    "test",    "exitNode",   "sysext",        "nwkBus",       "widget",         "sentinel",
};

}  // namespace

std::string_view rawValue(LogTag tag) {
    return kRawValues.at(static_cast<std::size_t>(tag));
}

std::optional<LogTag> logTagFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kRawValues.size(); ++i)
        if (kRawValues[i] == raw) return LogTags::allCases[i];
    return std::nullopt;
}
