#pragma once

#include <string_view>

namespace platform::oslog {

// Writes the message to standard error, prefixed with the time and "name[pid:tid]", and to the
// system log at the default level, without subsystem or category.
void NSLog(std::string_view message);

}  // namespace platform::oslog
