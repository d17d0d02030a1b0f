#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/plist/PropertyList.h"

// A key-value store for values kept between runs.
class OfflineStorage {
  public:
    virtual ~OfflineStorage() = default;

    // No value removes the entry.
    virtual void set(std::optional<platform::foundation::PlistValue> value,
                     std::string_view key) = 0;
    virtual std::optional<platform::foundation::PlistValue> object(std::string_view key) const = 0;
    virtual void removeObject(std::string_view key) = 0;
};
