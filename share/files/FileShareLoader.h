#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/extensionkit/LoadedItem.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/extensionkit/UTType.h"
#include "platform/foundation/formatters/Date.h"
#include "platform/foundation/url/URL.h"

// Turns shared things that are not files (links, web shortcuts, texts, rich texts, images in
// memory) into small files in the extension's temporary directory, since only local files can
// be sent. Every operation gives nothing rather than fail: the loader then tries its next route.
class FileShareLoader {
  public:
    using URL = platform::foundation::URL;
    using Provider = std::shared_ptr<platform::extensionkit::NSItemProvider>;
    using LoadedItem = platform::extensionkit::LoadedItem;

    FileShareLoader() = delete;

    // A link, shortcut or text the provider carries, as a file; nothing for providers of
    // files, images, movies and audio, which the loader resolves itself. Loads one ranked type
    // at a time.
    static boost::asio::awaitable<std::optional<URL>> loadInlineShare(Provider provider);

    // Links first (file URLs excluded), then plain text, then rich text (RTF, flat RTFD), then
    // any other text but HTML; each identifier once, everything else left out.
    static std::vector<std::string> rankedTypeIdentifiers(const std::vector<std::string>& ids);

    // Whether a registered type is a file URL, an image, a movie or audio.
    static bool hasFileLikeType(const platform::extensionkit::NSItemProvider& provider);

    // The file for an item loaded for `typeIdentifier` on the inline route.
    static std::optional<URL> inlineShareFile(const LoadedItem& item,
                                              const std::string& typeIdentifier);

    // The text of an item: text as it is, bytes as RTF or flat RTFD when the type says so,
    // else as UTF-8.
    static std::optional<std::string> string(
        const LoadedItem& item, const std::optional<platform::extensionkit::UTType>& type);

    // The file for an item the loader got by asking for a URL: texts are written unchanged,
    // file URLs kept, other URLs (also those that bytes represent) written as link files.
    static std::optional<URL> fileURL(const LoadedItem& item);

    // A ".webloc" shortcut file (any letter case) as a link file with its trimmed link.
    static std::optional<URL> internetShortcut(const URL& webloc);

    // The text typed alongside the share, as a text file (the loader's last resort).
    static std::optional<URL> contentTextFile(const platform::extensionkit::NSExtensionItem& item);

    // The text as a text file; nothing for text that is blank once trimmed.
    static std::optional<URL> writeTextFile(const std::string& text);

    // An image object, or bytes of a picture, as PNG bytes with the name of its file-to-be.
    // Writes nothing.
    static std::optional<std::pair<std::vector<std::uint8_t>, std::string>> pngData(
        const LoadedItem& item);

    // "yyyy-MM-dd HH.mm.ss.png" for the current time in the process's locale and time zone.
    // A name handed out before in this process, or taken in the temporary directory, gets
    // " 2", " 3", ... before ".png", so that images of the same second stay apart.
    static std::string imageFileName();
    static std::string imageFileName(platform::foundation::Date date);
};
