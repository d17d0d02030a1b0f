/*
 * Reads one list of strings out of the forced managed preferences, copying it so that the result
 * outlives the local dictionary.
 */
#include "core/settings/ManagedStrings.h"

#include "core/settings/SettingsDefaults.h"

std::optional<std::vector<std::string>> managedStringArray(std::string_view key) {
    const auto managed = SettingsDefaults::managedPreferences();
    if (!managed) return std::nullopt;
    const auto* entry = managed->find(key);
    if (!entry || !entry->array()) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : *entry->array()) {
        // A single non-string element rejects the whole list, while an empty array passes and
        // gives an empty list.
        if (!element.string()) return std::nullopt;
        strings.push_back(*element.string());
    }
    return strings;
}
