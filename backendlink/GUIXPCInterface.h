#pragma once

#include <string_view>

#include "platform/xpc/Interface.h"

// The protocol the GUI app exports to the listener side of the bridge. The share extension never
// sends any of these.
inline constexpr std::string_view kGUIXPCInterfaceName = "GUIXPCInterface";
// A user-notification content object; reply: one BOOL.
inline constexpr std::string_view kShowNotificationSelector =
    "showNotificationWithContent:responseHandler:";
// A string; reply: one string.
inline constexpr std::string_view kPokeGUISelector = "pokeGUIWithMessage:responseHandler:";
// A BOOL; reply: one BOOL.
inline constexpr std::string_view kSetOnDemandSelector = "setOnDemandWithEnabled:responseHandler:";

platform::xpc::Interface guiXPCInterface();
