#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/oslog/OSLogType.h"

namespace platform::xpc {

// The library's diagnostic lines (dropped messages, closed connections, refused peers) go to the
// system log: subsystem the process's name, category "xpc", so that BM_LOG_LEVEL and
// BM_LOG_BACKEND decide about them as about every other line.
void logLine(oslog::OSLogType type, std::string_view line);

// Text that came from a peer, made fit for one log line: control characters escaped, at most
// `limit` bytes of it kept (cut on a character boundary, "…" appended).
std::string loggable(std::string_view text, std::size_t limit = 256);

}  // namespace platform::xpc
