/*
 * Keeps an ordered list of type identifiers with load handlers and serves loads from it on the
 * global dispatch queue. The factories fill that list, normally before the provider is handed out.
 * Both loadItem() and hasItemConformingToTypeIdentifier() choose through representationFor(), so
 * they agree on what fits. The mutex protects only the list and is never held while a handler or
 * completion runs.
 */
#include "platform/extensionkit/NSItemProvider.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/concurrency/DispatchQueue.h"
#include "platform/extensionkit/ItemProviderError.h"
#include "platform/extensionkit/UTType.h"

namespace platform::extensionkit {

// std::make_shared cannot reach the private constructor. Creation through here also ensures a
// shared_ptr owner, which shared_from_this() in loadItem() requires.
std::shared_ptr<NSItemProvider> NSItemProvider::make() {
    return std::shared_ptr<NSItemProvider>(new NSItemProvider());
}

std::shared_ptr<NSItemProvider> NSItemProvider::forFile(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    UTType type = UTType::forFile(absolute);
    ItemURL url = ItemURL::fileURL(absolute, type == UTType::folder);
    auto provider = make();
    // The specific type goes first, because order decides which representation wins when several
    // conform to a request.
    provider->registerItem(type.identifier(), url);
    provider->registerItem(UTType::fileURL.identifier(), url);
    return provider;
}

std::shared_ptr<NSItemProvider> NSItemProvider::forURL(ItemURL url) {
    auto provider = make();
    // Chosen before the URL is moved into the item on the next line.
    const auto& type = url.isFileURL() ? UTType::fileURL : UTType::url;
    provider->registerItem(type.identifier(), LoadedItem(std::move(url)));
    return provider;
}

std::shared_ptr<NSItemProvider> NSItemProvider::forText(std::string text) {
    auto provider = make();
    provider->registerItem(UTType::utf8PlainText.identifier(), LoadedItem(std::move(text)));
    return provider;
}

std::shared_ptr<NSItemProvider> NSItemProvider::forImage(std::vector<std::uint8_t> encoded) {
    // Only a view of `encoded`, so the type must be determined before the bytes are moved into the
    // item below.
    std::string_view bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    UTType type = UTType::forData(bytes);
    if (!type.conforms(UTType::image)) type = UTType::image;
    auto provider = make();
    provider->registerItem(type.identifier(), LoadedItem(ItemImage{std::move(encoded)}));
    return provider;
}

void NSItemProvider::registerItem(std::string typeIdentifier, LoadHandler handler) {
    std::lock_guard lock(mutex_);
    for (const auto& r : representations_) {
        if (r.typeIdentifier == typeIdentifier) return;
    }
    representations_.push_back({std::move(typeIdentifier), std::move(handler)});
}

void NSItemProvider::registerItem(std::string typeIdentifier, LoadedItem item) {
    // The handler returns a copy of the captured item, so the same representation can be loaded
    // repeatedly.
    registerItem(std::move(typeIdentifier), LoadHandler([item = std::move(item)] { return item; }));
}

std::vector<std::string> NSItemProvider::registeredTypeIdentifiers() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(representations_.size());
    for (const auto& r : representations_)
        out.push_back(r.typeIdentifier);
    return out;
}

// Returns a copy, so the caller can run the handler without the lock and unaffected by later
// registrations that reallocate the list.
std::optional<NSItemProvider::Representation> NSItemProvider::representationFor(
    const std::string& typeIdentifier) const {
    std::lock_guard lock(mutex_);
    // Exact matches are tried over the whole list first: with public.png and then public.image
    // registered, a request for public.image gets the second, although the first conforms too.
    for (const auto& r : representations_) {
        if (r.typeIdentifier == typeIdentifier) return r;
    }
    // An identifier that UTType does not know can match only exactly.
    auto wanted = UTType::fromIdentifier(typeIdentifier);
    if (!wanted) return std::nullopt;
    for (const auto& r : representations_) {
        auto type = UTType::fromIdentifier(r.typeIdentifier);
        if (type && type->conforms(*wanted)) return r;
    }
    return std::nullopt;
}

bool NSItemProvider::hasItemConformingToTypeIdentifier(const std::string& typeIdentifier) const {
    return representationFor(typeIdentifier).has_value();
}

void NSItemProvider::loadItem(const std::string& typeIdentifier,
                              CompletionHandler completion) const {
    // Resolved on the calling thread, so a type registered after this call does not affect the
    // load.
    auto representation = representationFor(typeIdentifier);
    // The provider stays alive until the load is done, as the platform retains it.
    auto self = shared_from_this();
    auto work = [self, representation = std::move(representation), typeIdentifier,
                 completion = std::move(completion)] {
        // The failure is reported from the queue as well, so callers never see the completion run
        // inside their own call.
        if (!representation) {
            completion(std::nullopt, std::make_exception_ptr(ItemProviderError(
                                         ItemProviderError::Code::itemUnavailable,
                                         "Cannot load representation of type " + typeIdentifier)));
            return;
        }
        std::optional<LoadedItem> item;
        std::exception_ptr error;
        try {
            item = representation->handler();
        } catch (...) {
            error = std::current_exception();
        }
        // The completion is called outside the try block: an exception of its own must not be
        // taken for a load failure and trigger a second call.
        if (error) {
            completion(std::nullopt, error);
        } else {
            completion(std::move(item), nullptr);
        }
    };
    platform::concurrency::DispatchQueue::global().async(std::move(work));
}

std::string NSItemProvider::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string out = "<NSItemProvider: " + std::string(address) + "> {types = (\n";
    auto types = registeredTypeIdentifiers();
    for (std::size_t i = 0; i < types.size(); ++i) {
        out += "    \"" + types[i] + "\"";
        // Each entry but the last gets a comma; with no types the list is just "(\n)".
        out += i + 1 < types.size() ? ",\n" : "\n";
    }
    return out + ")}";
}

}  // namespace platform::extensionkit
