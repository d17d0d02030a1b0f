/*
 * Hands each storage call straight to the wrapped user defaults, with no cache or lock of its own.
 */
#include "backendlink/UserDefaultsStorage.h"

std::shared_ptr<OfflineStorage> UserDefaultsStorage::standard() {
    return std::make_shared<UserDefaultsStorage>(platform::defaults::UserDefaults::standard());
}

void UserDefaultsStorage::set(std::optional<platform::foundation::PlistValue> value,
                              std::string_view key) {
    // Tests presence, not content: a stored false or an empty string is still set, not removed.
    if (value) {
        defaults_.set(key, std::move(*value));
    } else {
        defaults_.removeObject(key);
    }
}

std::optional<platform::foundation::PlistValue> UserDefaultsStorage::object(
    std::string_view key) const {
    return defaults_.object(key);
}

void UserDefaultsStorage::removeObject(std::string_view key) {
    defaults_.removeObject(key);
}
