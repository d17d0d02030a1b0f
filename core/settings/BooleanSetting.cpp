/*
 * Works out a Boolean setting afresh on every read, so a changed preference shows at the next
 * call. The lookup stops at the first key that answers, and a store that cannot be obtained counts
 * as no answer rather than as an error.
 */
#include "core/settings/BooleanSetting.h"

#include <optional>

#include "core/settings/DefaultsSettingError.h"
#include "core/settings/SettingsDefaults.h"

using platform::defaults::UserDefaults;

BooleanSetting::BooleanSetting(std::string defaultsKey, std::string localizedTitle,
                               std::vector<std::string> legacyDefaultsKeys, bool isUsedInRaZuru,
                               bool isLogable, bool defaultValue,
                               std::set<SettingCategory> category)
    : DescribedSetting({std::move(defaultsKey), std::move(localizedTitle),
                        std::move(legacyDefaultsKeys), isUsedInRaZuru, isLogable,
                        std::move(category)}),
      defaultValue_(defaultValue) {}

namespace {

// Other exception types pass through to the caller.
std::optional<UserDefaults> storeOrNone(bool isUsedInRaZuru) {
    try {
        return SettingsDefaults::settingsDefaults(isUsedInRaZuru);
    } catch (const DefaultsSettingError&) {
        return std::nullopt;
    }
}

}  // namespace

bool BooleanSetting::value() const {
    // Key order outranks the source: a stored value under the primary key beats a managed value
    // under a legacy key.
    std::vector<std::string> keys{defaultsKey()};
    keys.insert(keys.end(), legacyDefaultsKeys().begin(), legacyDefaultsKeys().end());
    for (const std::string& key : keys) {
        if (const auto managed = SettingsDefaults::managedPreferences()) {
            // A managed entry that is not a Boolean is passed over, and the store is then asked
            // for the same key.
            if (const auto* entry = managed->find(key); entry && entry->boolean())
                return *entry->boolean();
        }
        const auto store = storeOrNone(isUsedInRaZuru());
        // Presence is tested apart from the value, so a stored false ends the search instead of
        // falling through to a legacy key.
        if (!store || !store->object(key)) continue;
        // The store is asked for again for the reading itself, as the original lookup does;
        // with a suite that fails in between, the key is skipped.
        const auto again = storeOrNone(isUsedInRaZuru());
        if (!again) continue;
        return again->boolean(key);
    }
    return defaultValue_;
}
