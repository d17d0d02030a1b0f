#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/extensionkit/LoadedItem.h"

namespace platform::extensionkit {

// Delivers shared data on demand, one representation per registered type identifier.
// Providers are shared objects (std::shared_ptr) that any thread may load from.
class NSItemProvider : public std::enable_shared_from_this<NSItemProvider> {
  public:
    // Produces the item for one representation; may throw to fail the load. It runs on a
    // background thread.
    using LoadHandler = std::function<LoadedItem()>;
    // Exactly one of the two is set.
    using CompletionHandler = std::function<void(std::optional<LoadedItem>, std::exception_ptr)>;

    static std::shared_ptr<NSItemProvider> make();
    // A local file or folder: its guessed type (public.folder for a folder), then
    // public.file-url. Every representation loads as the file's URL, as for the platform's
    // file-backed providers.
    static std::shared_ptr<NSItemProvider> forFile(const std::filesystem::path& path);
    // A URL: public.file-url for file URLs, public.url otherwise; loads as the URL.
    static std::shared_ptr<NSItemProvider> forURL(ItemURL url);
    // Plain text: public.utf8-plain-text; loads as the text.
    static std::shared_ptr<NSItemProvider> forText(std::string text);
    // An image object: the image type guessed from the bytes (public.image when unknown);
    // loads as an ItemImage.
    static std::shared_ptr<NSItemProvider> forImage(std::vector<std::uint8_t> encoded);

    // Adds a representation; a second registration of an identifier is ignored, as on the
    // platform.
    void registerItem(std::string typeIdentifier, LoadHandler handler);
    void registerItem(std::string typeIdentifier, LoadedItem item);

    // In registration order.
    std::vector<std::string> registeredTypeIdentifiers() const;
    // True when a registered type conforms to `typeIdentifier`.
    bool hasItemConformingToTypeIdentifier(const std::string& typeIdentifier) const;

    // Loads the representation registered for `typeIdentifier`, or else the first registered
    // one whose type conforms to it. The completion runs once, on a background thread (never
    // on the caller's), with the item or with the error: ItemProviderError itemUnavailable when
    // nothing fits, or what the load handler threw.
    void loadItem(const std::string& typeIdentifier, CompletionHandler completion) const;

    // "<NSItemProvider: 0x55d0c1e0> {types = (\n    \"public.png\",\n    \"public.file-url\"\n)}"
    std::string description() const;

    NSItemProvider(const NSItemProvider&) = delete;
    NSItemProvider& operator=(const NSItemProvider&) = delete;

  private:
    NSItemProvider() = default;

    struct Representation {
        std::string typeIdentifier;
        LoadHandler handler;
    };

    std::optional<Representation> representationFor(const std::string& typeIdentifier) const;

    mutable std::mutex mutex_;
    std::vector<Representation> representations_;
};

}  // namespace platform::extensionkit
