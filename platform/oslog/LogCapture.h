#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "platform/oslog/LogBackend.h"

namespace platform::oslog {

// Keeps entries in memory so that tests can read what was logged.
class MemoryBackend final : public LogBackend {
  public:
    void write(const LogEntry& entry) override;
    std::vector<LogEntry> entries() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

// Installs a MemoryBackend for its lifetime and puts the previous backend back afterwards.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const { return backend_->entries(); }
    // Entries whose message equals the text exactly.
    std::vector<LogEntry> withMessage(std::string_view message) const;
    void clear() { backend_->clear(); }

  private:
    std::shared_ptr<MemoryBackend> backend_;
    std::shared_ptr<LogBackend> previous_;
};

}  // namespace platform::oslog
