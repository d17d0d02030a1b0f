#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/defaults/Entitlements.h"

namespace platform::defaults {

// App-group containers: "<group containers folder>/<group>/", shared by the programs entitled to
// the group.
namespace GroupContainer {

// The container of the group when the running program is entitled to it (created, mode 0700,
// when missing); nullopt when it is not entitled or the folder cannot be made.
std::optional<std::filesystem::path> containerURL(std::string_view groupIdentifier);
// The same decision for a program with these entitlements.
std::optional<std::filesystem::path> containerURL(std::string_view groupIdentifier,
                                                  const Entitlements& entitlements);

}  // namespace GroupContainer

}  // namespace platform::defaults
