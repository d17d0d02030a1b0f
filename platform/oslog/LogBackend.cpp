#include "platform/oslog/LogBackend.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/oslog/JournalBackend.h"
#include "platform/oslog/StderrBackend.h"

namespace platform::oslog {

namespace {

std::shared_ptr<LogBackend> makeDefaultBackend() {
    const char* forced = std::getenv("BM_LOG_BACKEND");
    const std::string_view choice = forced ? forced : "";
    if (choice == "stderr") return std::make_shared<StderrBackend>();
    if (choice == "journal" || journalAvailable()) return std::make_shared<JournalBackend>();
    return std::make_shared<StderrBackend>();
}

// A plain mutex rather than std::atomic<std::shared_ptr>: libstdc++ builds that one on a lock bit
// inside the pointer, which ThreadSanitizer cannot see, and a log line is no hot path for it.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<LogBackend> backend = makeDefaultBackend();
};

Installed& installed() {
    static Installed installed;
    return installed;
}

}  // namespace

bool journalAvailable() {
    return ::access("/run/systemd/journal/socket", W_OK) == 0;
}

std::shared_ptr<LogBackend> currentBackend() {
    auto& slot = installed();
    std::lock_guard lock(slot.mutex);
    return slot.backend;
}

void setBackend(std::shared_ptr<LogBackend> backend) {
    auto replacement = backend ? std::move(backend) : makeDefaultBackend();
    auto& slot = installed();
    std::shared_ptr<LogBackend> previous;
    {
        std::lock_guard lock(slot.mutex);
        previous = std::exchange(slot.backend, std::move(replacement));
    }
    // The old backend is released outside the lock.
}

}  // namespace platform::oslog
