#pragma once

#include <memory>
#include <string>

#include "platform/oslog/OSLogType.h"

namespace platform::oslog {

// One entry of the system log. NSLog lines carry no subsystem and no category.
struct LogEntry {
    std::string subsystem;
    std::string category;
    OSLogType type = OSLogType::default_;
    std::string message;
};

// Where entries go: the journal, standard error, or a capture that tests read.
class LogBackend {
  public:
    virtual ~LogBackend() = default;
    virtual void write(const LogEntry& entry) = 0;
    // True when the backend itself prints to standard error, so NSLog does not print twice.
    virtual bool writesToStandardError() const { return false; }
};

// The process-wide backend: the journal when its socket exists, else standard error;
// BM_LOG_BACKEND=journal|stderr forces one.
std::shared_ptr<LogBackend> currentBackend();
// Replaces the process-wide backend (nullptr restores the default choice). Thread-safe.
void setBackend(std::shared_ptr<LogBackend> backend);

// Whether the journal's native socket exists.
bool journalAvailable();

}  // namespace platform::oslog
