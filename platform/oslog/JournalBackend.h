#pragma once

#include "platform/oslog/LogBackend.h"

namespace platform::oslog {

// Writes to the systemd journal with the fields SUBSYSTEM, CATEGORY and PRIORITY beside MESSAGE.
class JournalBackend final : public LogBackend {
  public:
    void write(const LogEntry& entry) override;
};

}  // namespace platform::oslog
