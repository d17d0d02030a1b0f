/*
 * Works out the directories for preferences, managed preferences and group containers. A non-empty
 * BM_ variable wins and is used as given, even if relative; otherwise the XDG or fixed system
 * location applies. Nothing is created or checked on disk.
 */
#include "platform/defaults/DefaultsLocations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::defaults {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset.
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

fs::path homeDirectory() {
    if (const char* home = nonEmptyEnv("HOME")) return home;
    // Without HOME, the password entry of the effective user decides, and the root directory is
    // the last resort.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path xdgBase(const char* variable, const char* fallbackUnderHome) {
    // Relative values do not count, as the XDG base-directory rules have it.
    if (const char* value = nonEmptyEnv(variable); value && value[0] == '/') return value;
    // With HOME=/home/u and no usable XDG_CONFIG_HOME, ".config" gives /home/u/.config.
    return homeDirectory() / fallbackUnderHome;
}

}  // namespace

fs::path DefaultsLocations::preferencesDirectory() {
    if (const char* dir = nonEmptyEnv("BM_PREFERENCES_DIR")) return dir;
    return xdgBase("XDG_CONFIG_HOME", ".config") / "brindlemesh" / "Preferences";
}

fs::path DefaultsLocations::managedPreferencesDirectory() {
    if (const char* dir = nonEmptyEnv("BM_MANAGED_PREFERENCES_DIR")) return dir;
    return "/etc/brindlemesh/managed";
}

fs::path DefaultsLocations::groupContainersDirectory() {
    if (const char* dir = nonEmptyEnv("BM_GROUP_CONTAINERS_DIR")) return dir;
    return xdgBase("XDG_DATA_HOME", ".local/share") / "brindlemesh" / "Group Containers";
}

}  // namespace platform::defaults
