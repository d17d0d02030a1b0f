/*
 * Turns the parsed options into the context handed to the extension. Each attachment becomes an
 * item provider, files and images after a check that the path exists, and the providers go into a
 * single extension item. Failures surface as ShareRequestError before a context is made.
 */
#include "platform/extensionkit/host/ShareRequest.h"

#include <any>
#include <filesystem>
#include <vector>

#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/posix/FileContents.h"

namespace platform::extensionkit {

namespace {

namespace fs = std::filesystem;

// A relative name is resolved against the working directory. Normalising is purely textual, so
// "x/../a.txt" loses its first two parts and links are not followed.
fs::path existing(const std::string& name) {
    std::error_code ec;
    fs::path path = fs::absolute(name, ec);
    if (ec || !fs::exists(path, ec)) throw ShareRequestError("no such file: " + name);
    return path.lexically_normal();
}

std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::error_code ec;
    // A directory passes existing(), so it is turned away here before the read.
    if (fs::is_directory(path, ec)) throw ShareRequestError("not an image file: " + path.string());
    const auto bytes = platform::posix::readFile(path, std::size_t{1} << 30);
    if (!bytes) throw ShareRequestError(bytes.message());
    return {bytes->begin(), bytes->end()};
}

}  // namespace

std::shared_ptr<NSExtensionContext> makeShareRequest(const ExtensionHostOptions& options,
                                                     NSExtensionContext::RequestHook onComplete) {
    if (options.noContext) return nullptr;
    using Kind = ExtensionHostOptions::Attachment::Kind;
    auto item = std::make_shared<NSExtensionItem>();
    std::vector<std::shared_ptr<NSItemProvider>> providers;
    for (const auto& attachment : options.attachments) {
        switch (attachment.kind) {
            case Kind::file:
                providers.push_back(NSItemProvider::forFile(existing(attachment.value)));
                break;
            case Kind::text:
                providers.push_back(NSItemProvider::forText(attachment.value));
                break;
            case Kind::url:
                providers.push_back(NSItemProvider::forURL(ItemURL{attachment.value}));
                break;
            case Kind::image:
                providers.push_back(NSItemProvider::forImage(readAll(existing(attachment.value))));
                break;
        }
    }
    // With nothing shared the optional stays unset instead of holding an empty list.
    if (!providers.empty()) item->attachments = std::move(providers);
    if (options.contentText) item->attributedContentText = AttributedText{*options.contentText};
    // The any holds a shared_ptr<NSExtensionItem>; a reader must cast to exactly that type.
    return std::make_shared<NSExtensionContext>(std::vector<std::any>{item}, std::move(onComplete));
}

}  // namespace platform::extensionkit
