/*
 * Resolves a list setting in two steps: the managed dictionary first, then the store that the
 * shared flag selects. Both steps use the primary key, and neither result is kept between calls.
 */
#include "core/settings/StringArraySetting.h"

#include "core/logging/BMLog.h"
#include "core/settings/DefaultsSettingError.h"
#include "core/settings/ManagedStrings.h"
#include "core/settings/SettingsDefaults.h"

StringArraySetting::StringArraySetting(std::string defaultsKey, std::string localizedTitle,
                                       std::vector<std::string> legacyDefaultsKeys,
                                       bool isUsedInRaZuru, bool isLogable,
                                       std::set<SettingCategory> category)
    : DescribedSetting({std::move(defaultsKey), std::move(localizedTitle),
                        std::move(legacyDefaultsKeys), isUsedInRaZuru, isLogable,
                        std::move(category)}) {}

std::optional<std::vector<std::string>> StringArraySetting::value() const {
    // This tests whether a list is present, not whether it has elements, so a forced empty list
    // hides the stored one.
    if (auto forced = managedStringArray(defaultsKey())) return forced;
    return storedValue();
}

bool StringArraySetting::isForced() const {
    return managedStringArray(defaultsKey()).has_value();
}

std::optional<std::vector<std::string>> StringArraySetting::storedValue() const {
    try {
        return SettingsDefaults::settingsDefaults(isUsedInRaZuru()).stringArray(defaultsKey());
    } catch (const DefaultsSettingError& error) {
        // The suite's failure is already logged as an error by then; this line adds which key was
        // affected, and the caller sees the same result as for an unset list.
        BMLog::shared().info("failed to read " + defaultsKey() + ": " + error.what(),
                             LogTag::general);
        return std::nullopt;
    }
}
