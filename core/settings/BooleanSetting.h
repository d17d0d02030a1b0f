#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/settings/SettingType.h"

// A Boolean setting: the primary key, then the legacy keys in order, each looked up first in the
// managed dictionary (Booleans only) and then in the setting's store; the default when no key
// answers.
class BooleanSetting final : public SettingType<bool> {
  public:
    BooleanSetting(std::string defaultsKey, std::string localizedTitle,
                   std::vector<std::string> legacyDefaultsKeys, bool isUsedInRaZuru, bool isLogable,
                   bool defaultValue, std::set<SettingCategory> category);

    bool value() const override;
    bool isUsedInRaZuru() const override { return isUsedInRaZuru_; }
    const std::string& defaultsKey() const override { return defaultsKey_; }
    const std::string& localizedTitle() const override { return localizedTitle_; }
    const std::vector<std::string>& legacyDefaultsKeys() const override {
        return legacyDefaultsKeys_;
    }
    bool isLogable() const override { return isLogable_; }
    const std::set<SettingCategory>& category() const override { return category_; }
    bool defaultValue() const { return defaultValue_; }

  private:
    std::string defaultsKey_;
    std::string localizedTitle_;
    std::vector<std::string> legacyDefaultsKeys_;
    bool isUsedInRaZuru_;
    bool isLogable_;
    bool defaultValue_;
    std::set<SettingCategory> category_;
};
