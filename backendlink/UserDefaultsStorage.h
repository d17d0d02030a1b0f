#pragma once

#include "backendlink/OfflineStorage.h"
#include "platform/defaults/UserDefaults.h"

// User defaults as an offline store: values are stored as property-list objects.
class UserDefaultsStorage final : public OfflineStorage {
  public:
    explicit UserDefaultsStorage(platform::defaults::UserDefaults defaults)
        : defaults_(std::move(defaults)) {}
    // Over UserDefaults::standard().
    static std::shared_ptr<OfflineStorage> standard();

    void set(std::optional<platform::foundation::PlistValue> value, std::string_view key) override;
    std::optional<platform::foundation::PlistValue> object(std::string_view key) const override;
    void removeObject(std::string_view key) override;

  private:
    platform::defaults::UserDefaults defaults_;
};
