/*
 * Collects log entries in memory behind a mutex and swaps that store in as the process-wide
 * backend while a capture lives.
 */
#include "platform/oslog/LogCapture.h"

namespace platform::oslog {

void MemoryBackend::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

// Returns a copy, so callers can iterate while other threads keep logging.
std::vector<LogEntry> MemoryBackend::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void MemoryBackend::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

LogCapture::LogCapture()
    : backend_(std::make_shared<MemoryBackend>()), previous_(currentBackend()) {
    setBackend(backend_);
}

// Nested captures must end in reverse order, or an outdated backend is reinstalled.
LogCapture::~LogCapture() {
    setBackend(previous_);
}

std::vector<LogEntry> LogCapture::withMessage(std::string_view message) const {
    std::vector<LogEntry> found;
    for (auto& entry : backend_->entries())
        if (entry.message == message) found.push_back(entry);
    return found;
}

}  // namespace platform::oslog
