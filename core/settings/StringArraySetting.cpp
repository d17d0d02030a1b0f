#include "core/settings/StringArraySetting.h"

#include "core/logging/BMLog.h"
#include "core/settings/DefaultsSettingError.h"
#include "core/settings/ManagedStrings.h"
#include "core/settings/SettingsDefaults.h"

StringArraySetting::StringArraySetting(std::string defaultsKey, std::string localizedTitle,
                                       std::vector<std::string> legacyDefaultsKeys,
                                       bool isUsedInRaZuru, bool isLogable,
                                       std::set<SettingCategory> category)
    : defaultsKey_(std::move(defaultsKey)),
      localizedTitle_(std::move(localizedTitle)),
      legacyDefaultsKeys_(std::move(legacyDefaultsKeys)),
      isUsedInRaZuru_(isUsedInRaZuru),
      isLogable_(isLogable),
      category_(std::move(category)) {}

std::optional<std::vector<std::string>> StringArraySetting::value() const {
    if (auto forced = managedStringArray(defaultsKey_)) return forced;
    return storedValue();
}

bool StringArraySetting::isForced() const {
    return managedStringArray(defaultsKey_).has_value();
}

std::optional<std::vector<std::string>> StringArraySetting::storedValue() const {
    try {
        return SettingsDefaults::settingsDefaults(isUsedInRaZuru_).stringArray(defaultsKey_);
    } catch (const DefaultsSettingError& error) {
        BMLog::shared().info("failed to read " + defaultsKey_ + ": " + error.what(),
                             LogTag::general);
        return std::nullopt;
    }
}
