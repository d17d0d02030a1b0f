#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/settings/SettingCategory.h"

// A setting's descriptor: where it is stored and how its current value is resolved. Values are
// read on demand and never cached; no descriptor here writes its setting.
template <typename T>
class SettingType {
  public:
    using Value = T;
    virtual ~SettingType() = default;

    // The current value, resolved afresh from the managed preferences and the setting's store.
    virtual T value() const = 0;
    // Shared with the backend, so it lives in the app group's suite (outside the standalone
    // edition).
    virtual bool isUsedInRaZuru() const = 0;

    virtual const std::string& defaultsKey() const = 0;
    virtual const std::string& localizedTitle() const = 0;
    virtual const std::vector<std::string>& legacyDefaultsKeys() const = 0;
    virtual bool isLogable() const = 0;
    virtual const std::set<SettingCategory>& category() const = 0;
};
