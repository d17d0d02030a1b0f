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

// What every setting descriptor names, whatever its value's kind.
struct SettingDescriptor {
    std::string defaultsKey;
    std::string localizedTitle;
    std::vector<std::string> legacyDefaultsKeys;
    bool isUsedInRaZuru = false;
    bool isLogable = false;
    std::set<SettingCategory> category;
};

// Answers a setting interface's descriptor questions from a SettingDescriptor, so that each kind
// of setting only says how its value resolves.
template <class Interface>
class DescribedSetting : public Interface {
  public:
    explicit DescribedSetting(SettingDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    bool isUsedInRaZuru() const override { return descriptor_.isUsedInRaZuru; }
    const std::string& defaultsKey() const override { return descriptor_.defaultsKey; }
    const std::string& localizedTitle() const override { return descriptor_.localizedTitle; }
    const std::vector<std::string>& legacyDefaultsKeys() const override {
        return descriptor_.legacyDefaultsKeys;
    }
    bool isLogable() const override { return descriptor_.isLogable; }
    const std::set<SettingCategory>& category() const override { return descriptor_.category; }

  private:
    SettingDescriptor descriptor_;
};
