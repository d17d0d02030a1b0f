#pragma once

#include <string_view>

#include "platform/xpc/Interface.h"

// The protocol the network extension exports to its XPC peers.
inline constexpr std::string_view kNetworkExtensionXPCInterfaceName =
    "NetworkExtensionXPCInterface";
// Reply: one BOOL, which we only log.
inline constexpr std::string_view kRegisterSelector = "register:";
// Reply: one data object, the UTF-8 JSON of LocalAPICredentials.
inline constexpr std::string_view kLocalAPICredentialsSelector = "localAPICredentials:";

platform::xpc::Interface networkExtensionXPCInterface();
