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
class StringArraySetting final : public AnyStringArrayOptionSetSetting {
  public:
    StringArraySetting(std::string defaultsKey, std::string localizedTitle,
                       std::vector<std::string> legacyDefaultsKeys, bool isUsedInRaZuru,
                       bool isLogable, std::set<SettingCategory> category);

    std::optional<std::vector<std::string>> value() const override;
    bool isUsedInRaZuru() const override { return isUsedInRaZuru_; }
    const std::string& defaultsKey() const override { return defaultsKey_; }
    const std::string& localizedTitle() const override { return localizedTitle_; }
    const std::vector<std::string>& legacyDefaultsKeys() const override {
        return legacyDefaultsKeys_;
    }
    bool isLogable() const override { return isLogable_; }
    const std::set<SettingCategory>& category() const override { return category_; }

    bool isForced() const override;
    std::optional<std::vector<std::string>> storedValue() const override;

  private:
    std::string defaultsKey_;
    std::string localizedTitle_;
    std::vector<std::string> legacyDefaultsKeys_;
    bool isUsedInRaZuru_;
    bool isLogable_;
    std::set<SettingCategory> category_;
};
