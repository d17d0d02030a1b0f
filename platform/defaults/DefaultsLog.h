#pragma once

#include "platform/oslog/Logger.h"

namespace platform::defaults {

// The logger of the defaults stand-in: subsystem = process name, category "UserDefaults".
const oslog::Logger& defaultsLog();

}  // namespace platform::defaults
