#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

// The groups settings are shown in; the raw value is the title.
enum class SettingCategory { general, exitNodes, devices, health, updates, uiControls };

namespace SettingCategories {

inline constexpr std::array<SettingCategory, 6> allCases{
    SettingCategory::general, SettingCategory::exitNodes, SettingCategory::devices,
    SettingCategory::health,  SettingCategory::updates,   SettingCategory::uiControls,
};

// Exact match of a raw value.
std::optional<SettingCategory> fromRawValue(std::string_view rawValue);

}  // namespace SettingCategories

std::string_view rawValue(SettingCategory category);
// The identifier is the raw value.
inline std::string_view id(SettingCategory category) {
    return rawValue(category);
}

// Categories order by their raw values, not by declaration ("App Updates" first).
inline std::strong_ordering operator<=>(SettingCategory a, SettingCategory b) {
    return rawValue(a) <=> rawValue(b);
}
inline bool operator<(SettingCategory a, SettingCategory b) {
    return rawValue(a) < rawValue(b);
}
inline bool operator>(SettingCategory a, SettingCategory b) {
    return b < a;
}
inline bool operator<=(SettingCategory a, SettingCategory b) {
    return !(b < a);
}
inline bool operator>=(SettingCategory a, SettingCategory b) {
    return !(a < b);
}

template <>
struct std::hash<SettingCategory> {
    std::size_t operator()(SettingCategory category) const noexcept {
        return std::hash<std::string_view>{}(rawValue(category));
    }
};
