/*
 * Chooses the store that answers a setting, from the running bundle's edition and the setting's
 * shared flag. Managed preferences are looked up separately, and callers consult them before they
 * ask for a store.
 */
#include "core/settings/SettingsDefaults.h"

#include "core/logging/BMLog.h"
#include "core/settings/BundleIdentifier.h"
#include "core/settings/DefaultsSettingError.h"
#include "core/settings/FileHelper.h"

using platform::defaults::UserDefaults;

std::optional<platform::foundation::PlistDictionary> SettingsDefaults::managedPreferences() {
    UserDefaults& standard = UserDefaults::standard();
    // Only a forced value counts, so a dictionary that is merely stored under the same key is
    // ignored.
    if (!standard.objectIsForced(managedKey)) return std::nullopt;
    return standard.dictionary(managedKey);
}

UserDefaults SettingsDefaults::settingsDefaults(bool isUsedInRaZuru) {
    // The bundle check runs first, even for an unshared setting, so an unregistered bundle stops
    // the process here.
    if (isIndie(BundleIdentifiers::current()) || !isUsedInRaZuru) return UserDefaults::standard();
    return appGroupDefaults();
}

UserDefaults SettingsDefaults::appGroupDefaults() {
    const std::optional<std::string> group = FileHelper::appGroupID();
    std::optional<UserDefaults> defaults =
        group ? UserDefaults::withSuiteName(*group) : UserDefaults::withSuiteName(std::nullopt);
    if (!defaults) {
        // Shared library code carries no fault level, so this goes out as an error.
        BMLog::shared().error("Failed to create app group user defaults", LogTag::general);
        throw DefaultsSettingError(DefaultsSettingError::Code::failedToCreateAppGroupDefaults);
    }
    return *std::move(defaults);
}
