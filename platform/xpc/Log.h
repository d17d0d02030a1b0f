#pragma once

#include <functional>
#include <string_view>

namespace platform::xpc {

// Where the library's diagnostic lines go (dropped messages, closed connections, refused peers).
// Standard error until someone points it elsewhere, for instance at the system log.
using LogHandler = std::function<void(std::string_view line)>;

// Replaces the handler; an empty handler restores standard error. Safe from any thread; a line
// being written while the handler changes goes to the old or the new one.
void setLogHandler(LogHandler handler);

void logLine(std::string_view line);

}  // namespace platform::xpc
