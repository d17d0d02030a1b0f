/*
 * Maps categories to their titles and back. The reverse lookup scans the forward mapping, so each
 * title is spelled in one place.
 */
#include "core/settings/SettingCategory.h"

std::string_view rawValue(SettingCategory category) {
    switch (category) {
        case SettingCategory::general:
            return "General";
        case SettingCategory::exitNodes:
            return "Exit Nodes";
        case SettingCategory::devices:
            return "Devices";
        case SettingCategory::health:
            return "Health Warnings / Status";
        case SettingCategory::updates:
            return "App Updates";
        case SettingCategory::uiControls:
            return "UI Controls";
    }
    // With no default label above, a compiler can warn when a new category lacks a title; only a
    // value outside the enumeration gets here.
    return {};
}

std::optional<SettingCategory> SettingCategories::fromRawValue(std::string_view raw) {
    for (SettingCategory category : allCases)
        if (rawValue(category) == raw) return category;
    return std::nullopt;
}
