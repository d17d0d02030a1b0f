/*
 * Treats an absent value and the null object alike, so std::get is reached only when a PlistValue
 * is held.
 */
#include "core/util/NullSafeDefaults.h"

void setNullSafe(platform::defaults::UserDefaults& defaults,
                 const std::optional<NullableDefaultsValue>& value, std::string_view key) {
    if (!value || std::holds_alternative<NSNull>(*value)) {
        defaults.removeObject(key);
        return;
    }
    defaults.set(key, std::get<platform::foundation::PlistValue>(*value));
}
