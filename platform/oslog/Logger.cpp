#include "platform/oslog/Logger.h"

#include <atomic>
#include <cstdlib>

#include "platform/oslog/LogBackend.h"

namespace platform::oslog {

namespace {

OSLogType levelFromEnvironment() {
    if (const char* value = std::getenv("BM_LOG_LEVEL"))
        if (auto type = logTypeFromName(value)) return *type;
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
