#pragma once

#include <string>
#include <string_view>

#include "platform/oslog/OSLogType.h"

namespace platform::oslog {

// The least verbose level still written; BM_LOG_LEVEL (debug, info, default, error, fault) sets
// it, info by default so that debug entries are neither formatted nor written.
OSLogType minimumLevel();
// Overrides BM_LOG_LEVEL for the rest of the process (tests, hosts).
void setMinimumLevel(OSLogType level);

// A logger of one subsystem and category. Cheap to copy.
class Logger {
  public:
    Logger(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    // Callers test this before building a message.
    bool isEnabled(OSLogType type) const { return type >= minimumLevel(); }

    // The message is written as it is, never interpreted as a format.
    void log(OSLogType type, std::string_view message) const;

    void debug(std::string_view message) const { log(OSLogType::debug, message); }
    void info(std::string_view message) const { log(OSLogType::info, message); }
    void notice(std::string_view message) const { log(OSLogType::default_, message); }
    void error(std::string_view message) const { log(OSLogType::error, message); }
    void fault(std::string_view message) const { log(OSLogType::fault, message); }

  private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace platform::oslog
