#pragma once

#include <string_view>

#include "platform/xpc/Interface.h"

// The protocol the daemon exports to the GUI app.
inline constexpr std::string_view kSetAutoRestartSelector =
    "setAutoRestartEnabledWithEnabled:appBundlePath:userName:with:";

// BOOL enabled, NSString appBundlePath, NSString userName, reply block (NSError?).
platform::xpc::Interface sentinelInterface();
