#pragma once

#include <filesystem>

namespace platform::defaults {

// Where defaults, managed preferences and group containers live. Each is worked out afresh from
// the environment on every call, so that tests can point a process at a temporary folder.
//   user defaults          $BM_PREFERENCES_DIR, else $XDG_CONFIG_HOME/brindlemesh/Preferences
//   managed preferences    $BM_MANAGED_PREFERENCES_DIR, else /etc/brindlemesh/managed
//   app-group containers   $BM_GROUP_CONTAINERS_DIR, else $XDG_DATA_HOME/brindlemesh/Group
//   Containers
// Without XDG_CONFIG_HOME (XDG_DATA_HOME) the XDG defaults under $HOME are used.
namespace DefaultsLocations {

std::filesystem::path preferencesDirectory();
std::filesystem::path managedPreferencesDirectory();
std::filesystem::path groupContainersDirectory();

}  // namespace DefaultsLocations

}  // namespace platform::defaults
