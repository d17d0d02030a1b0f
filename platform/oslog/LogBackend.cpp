#include "platform/oslog/LogBackend.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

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

std::atomic<std::shared_ptr<LogBackend>>& installed() {
    static std::atomic<std::shared_ptr<LogBackend>> backend{makeDefaultBackend()};
    return backend;
}

}  // namespace

bool journalAvailable() {
    return ::access("/run/systemd/journal/socket", W_OK) == 0;
}

std::shared_ptr<LogBackend> currentBackend() {
    return installed().load();
}

void setBackend(std::shared_ptr<LogBackend> backend) {
    installed().store(backend ? std::move(backend) : makeDefaultBackend());
}

}  // namespace platform::oslog
