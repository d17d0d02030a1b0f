/*
 * Builds the loggers for all tags up front, so that a later lookup only reads the map and falls
 * back step by step when an entry is absent.
 */
#include "core/logging/SystemLogger.h"

#include <string>

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/foundation/text/Capitalized.h"

namespace {

std::string processName() {
    return platform::foundation::ProcessInfo::processInfo().processName();
}

}  // namespace

SystemLogger::SystemLogger() {
    for (LogTag tag : LogTags::allCases)
        loggers.emplace(tag, platform::oslog::Logger(
                                 processName(), platform::foundation::capitalized(rawValue(tag))));
}

const platform::oslog::Logger& SystemLogger::logger(std::optional<LogTag> tag) const {
    if (tag)
        if (auto found = loggers.find(*tag); found != loggers.end()) return found->second;
    if (auto general = loggers.find(LogTag::general); general != loggers.end())
        return general->second;
    // Reached only when the map has lost its general entry too. Being static, it lets the returned
    // reference outlive the call.
    static const platform::concurrency::NeverDestroyed<platform::oslog::Logger> fallback(
        processName(), "General");
    return *fallback;
}
