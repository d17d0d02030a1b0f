#pragma once

#include <memory>
#include <string>
#include <utility>

#include "backendlink/CacheError.h"
#include "backendlink/OfflineStorage.h"
#include "core/model/Coding.h"
#include "core/model/DecodingError.h"

// One value of T kept as its JSON text (a data object) under one key of an offline store. It
// has no lock of its own: its users keep to one actor.
template <class T>
class DataCache {
  public:
    DataCache(std::shared_ptr<OfflineStorage> storage, std::string key)
        : storage(std::move(storage)), key(std::move(key)) {}
    virtual ~DataCache() = default;

    // CacheError::notFound when nothing, or something other than data, is stored;
    // CacheError::deserializationFailed when the data is no T.
    virtual T get() const {
        const auto stored = storage->object(key);
        if (!stored || !stored->isData()) throw CacheError::notFound();
        const auto& bytes = *stored->data();
        try {
            return model::decodeDocument<T>(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const std::exception&) {
            throw CacheError::deserializationFailed();
        }
    }

    // An encoding failure is raised as it is, and nothing is stored then.
    virtual void set(const T& value) {
        const std::string text = model::encodeDocument(value);
        storage->set(platform::foundation::PlistValue(
                         platform::foundation::PlistData(text.begin(), text.end())),
                     key);
    }

    virtual void remove() { storage->removeObject(key); }

    // Whether anything is stored under the key, usable or not.
    virtual bool hasValue() const { return storage->object(key).has_value(); }

    const std::shared_ptr<OfflineStorage> storage;
    const std::string key;
};
