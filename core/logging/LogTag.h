#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

// The categories every program logs under; the raw value is the case name.
enum class LogTag {
    general,
    appLaunch,
    appUpdates,
    startOnLogin,
    onDemand,
    crewnetLock,
    intents,
    appIntents,
    keyExpiry,
    login,
    backendManager,
    restart,
    crewfs,
    skiff,
    statusBarItem,
    xpc,
    userDefaults,
    logtap,
    test,
    exitNode,
    sysext,
    nwkBus,
    widget,
    sentinel,
};

namespace LogTags {

// Every case in declaration order.
inline constexpr std::array<LogTag, 24> allCases{
    LogTag::general,      LogTag::appLaunch,   LogTag::appUpdates,     LogTag::startOnLogin,
    LogTag::onDemand,     LogTag::crewnetLock, LogTag::intents,        LogTag::appIntents,
    LogTag::keyExpiry,    LogTag::login,       LogTag::backendManager, LogTag::restart,
    LogTag::crewfs,       LogTag::skiff,       LogTag::statusBarItem,  LogTag::xpc,
    LogTag::userDefaults, LogTag::logtap,      LogTag::test,           LogTag::exitNode,
    LogTag::sysext,       LogTag::nwkBus,      LogTag::widget,         LogTag::sentinel,
};

}  // namespace LogTags

std::string_view rawValue(LogTag tag);

// Exact, case-sensitive match of a raw value; any other text gives no tag.
std::optional<LogTag> logTagFromRawValue(std::string_view rawValue);

template <>
struct std::hash<LogTag> {
    std::size_t operator()(LogTag tag) const noexcept {
        return std::hash<std::string_view>{}(rawValue(tag));
    }
};
