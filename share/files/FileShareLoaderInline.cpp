// The inline route: one provider load at a time, in ranked order.

#include <exception>

#include "core/logging/BMLog.h"
#include "platform/extensionkit/LoadItem.h"
#include "share/files/FileShareLoader.h"
#include "share/files/TypeIdentifierList.h"

boost::asio::awaitable<std::optional<FileShareLoader::URL>> FileShareLoader::loadInlineShare(
    Provider provider) {
    const std::vector<std::string> identifiers = provider->registeredTypeIdentifiers();
    BMLog::shared().info("share attachment types: " + typeIdentifierList(identifiers),
                         LogTag::skiff);
    if (hasFileLikeType(*provider)) co_return std::nullopt;

    for (const auto& identifier : rankedTypeIdentifiers(identifiers)) {
        std::optional<LoadedItem> item;
        try {
            item = co_await platform::extensionkit::loadItem(provider, identifier);
        } catch (...) {
            // A type that does not load is no reason to give up on the others.
            continue;
        }
        if (auto url = inlineShareFile(*item, identifier)) co_return url;
    }
    BMLog::shared().info("share attachment: no inline share in " + typeIdentifierList(identifiers),
                         LogTag::skiff);
    co_return std::nullopt;
}
