#include "platform/oslog/Logger.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/oslog/LogBackend.h"

namespace platform::oslog {

namespace {

OSLogType levelFromEnvironment() {
    const char* value = std::getenv("BM_LOG_LEVEL");
    if (!value) return OSLogType::info;
    if (auto type = logTypeFromName(value)) return *type;
    // Once per process (the level is read once), straight to standard error: the log itself
    // is what the setting was meant to configure.
    const std::string line = std::string(program_invocation_short_name) +
                             ": warning: BM_LOG_LEVEL=\"" + value +
                             "\" is not a log level (debug, info, default, error, fault); "
                             "using info\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return OSLogType::info;
}

std::atomic<OSLogType>& level() {
    static std::atomic<OSLogType> current{levelFromEnvironment()};
    return current;
}

}  // namespace

OSLogType minimumLevel() {
    return level().load(std::memory_order_relaxed);
}

void setMinimumLevel(OSLogType type) {
    level().store(type, std::memory_order_relaxed);
}

void Logger::log(OSLogType type, std::string_view message) const {
    if (!isEnabled(type)) return;
    currentBackend()->write(LogEntry{subsystem_, category_, type, std::string(message)});
}

}  // namespace platform::oslog
