#pragma once

#include <optional>
#include <unordered_map>

#include "core/logging/LogTag.h"
#include "platform/oslog/Logger.h"

// One system logger per tag: subsystem = the process name, category = the tag capitalised.
struct SystemLogger {
    std::unordered_map<LogTag, platform::oslog::Logger> loggers;

    SystemLogger();

    // The tag's logger, else the general one, else a "General" logger made for the purpose.
    const platform::oslog::Logger& logger(std::optional<LogTag> tag) const;
};
