#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/settings/SettingType.h"

// A Boolean setting: the primary key, then the legacy keys in order, each looked up first in the
// managed dictionary (Booleans only) and then in the setting's store; the default when no key
// answers.
class BooleanSetting final : public DescribedSetting<SettingType<bool>> {
  public:
    BooleanSetting(std::string defaultsKey, std::string localizedTitle,
                   std::vector<std::string> legacyDefaultsKeys, bool isUsedInRaZuru, bool isLogable,
                   bool defaultValue, std::set<SettingCategory> category);

    bool value() const override;
    bool defaultValue() const { return defaultValue_; }

  private:
    bool defaultValue_;
};
