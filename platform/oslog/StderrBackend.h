#pragma once

#include "platform/oslog/LogBackend.h"

namespace platform::oslog {

// Used where there is no journal: one line per entry on standard error.
class StderrBackend final : public LogBackend {
  public:
    void write(const LogEntry& entry) override;
    bool writesToStandardError() const override { return true; }
};

// "2026-12-18 12:00:00.123456+0000 name[pid]" — the prefix both standard-error writers share.
std::string standardErrorPrefix();

}  // namespace platform::oslog
