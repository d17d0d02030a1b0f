#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/plist/PropertyList.h"

// The null object a caller may hold where a value could be (the platform's NSNull).
struct NSNull {
    friend bool operator==(NSNull, NSNull) { return true; }
};

using NullableDefaultsValue = std::variant<NSNull, platform::foundation::PlistValue>;

// Stores the value under the key; an absent value or the null object removes the key instead.
void setNullSafe(platform::defaults::UserDefaults& defaults,
                 const std::optional<NullableDefaultsValue>& value, std::string_view key);
