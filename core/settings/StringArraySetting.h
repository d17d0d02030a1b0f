#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/settings/SettingType.h"

// Settings whose value is a list of strings, seen without their element type.
class AnyStringArrayOptionSetSetting : public SettingType<std::optional<std::vector<std::string>>> {
  public:
    // Whether the administrator forces the list.
    virtual bool isForced() const = 0;
    // The list as the store holds it, ignoring any forced list.
    virtual std::optional<std::vector<std::string>> storedValue() const = 0;
};

// A list of strings under the primary key only: a forced list (even an empty one) wins, then the
// store's list; none when neither has one.
class StringArraySetting final : public DescribedSetting<AnyStringArrayOptionSetSetting> {
  public:
    StringArraySetting(std::string defaultsKey, std::string localizedTitle,
                       std::vector<std::string> legacyDefaultsKeys, bool isUsedInRaZuru,
                       bool isLogable, std::set<SettingCategory> category);

    std::optional<std::vector<std::string>> value() const override;

    bool isForced() const override;
    std::optional<std::vector<std::string>> storedValue() const override;
};
