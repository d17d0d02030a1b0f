#pragma once

#include <optional>

#include "core/settings/SettingType.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/plist/PropertyList.h"

// Where settings are found.
namespace SettingsDefaults {

// The key under which a configuration profile forces a dictionary of settings.
inline constexpr const char* managedKey = "com.apple.configuration.managed";

// The forced managed-preferences dictionary, read afresh; none when the key is not forced or its
// value is no dictionary.
std::optional<platform::foundation::PlistDictionary> managedPreferences();

// The store of a setting: the standard defaults in a standalone-edition bundle or for settings
// not shared with the backend, the app group's suite otherwise. Throws DefaultsSettingError.
platform::defaults::UserDefaults settingsDefaults(bool isUsedInRaZuru);
template <typename T>
platform::defaults::UserDefaults settingsDefaults(const SettingType<T>& setting) {
    return settingsDefaults(setting.isUsedInRaZuru());
}

// A new object for the app group's suite (the standard defaults when the bundle names no group).
// A suite that cannot be created logs "Failed to create app group user defaults" and throws
// DefaultsSettingError(failedToCreateAppGroupDefaults).
platform::defaults::UserDefaults appGroupDefaults();

}  // namespace SettingsDefaults
