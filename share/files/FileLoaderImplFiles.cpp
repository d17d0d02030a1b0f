// The files side of the loader: every attachment in turn, then the typed-in text.

#include <sys/stat.h>

#include <algorithm>
#include <any>

#include "core/logging/BMLog.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/Runtime.h"
#include "platform/extensionkit/LoadItem.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/UTType.h"
#include "share/files/FileLoadError.h"
#include "share/files/FileLoaderImpl.h"
#include "share/files/FileShareLoader.h"
#include "share/files/TemporaryShareFile.h"

namespace ek = platform::extensionkit;
using platform::foundation::URL;

namespace {

boost::asio::awaitable<std::optional<ek::LoadedItem>> tryLoad(
    std::shared_ptr<ek::NSItemProvider> provider, std::string typeIdentifier) {
    try {
        co_return co_await ek::loadItem(std::move(provider), std::move(typeIdentifier));
    } catch (...) {
        // The caller decides what a failed load means; the reason is not needed.
    }
    co_return std::nullopt;
}

void logError(const std::string& message) {
    BMLog::shared().error(message, LogTag::general);
}

// Only regular files and folders can be shared: reading a FIFO or a socket waits for a writer
// that may never come, a device may never end. Such an item is refused (with its reason in the
// log) before anything opens it; the expected count still shows that it was shared.
bool refusedAsUnsendable(const URL& url) {
    if (!url.isFileURL()) return false;
    struct stat info {};
    // Symbolic links are followed: a link to a regular file is sent as that file.
    if (::stat(url.path().c_str(), &info) != 0) return false;
    const char* kind = nullptr;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return false;
    if (S_ISFIFO(info.st_mode)) {
        kind = "a named pipe (FIFO)";
    } else if (S_ISSOCK(info.st_mode)) {
        kind = "a socket";
    } else if (S_ISCHR(info.st_mode)) {
        kind = "a character device";
    } else if (S_ISBLK(info.st_mode)) {
        kind = "a block device";
    } else {
        kind = "a special file";
    }
    logError("Not sharing " + url.path() + ": it is " + kind + ", not a regular file or folder");
    return true;
}

}  // namespace

boost::asio::awaitable<std::pair<std::vector<SkiffFile>, int>> FileLoaderImpl::loadFiles(
    std::shared_ptr<ek::NSExtensionContext> context) {
    co_return co_await platform::concurrency::runOn(
        platform::concurrency::sharedPool().get_executor(), loadFilesHere(std::move(context)));
}

boost::asio::awaitable<std::pair<std::vector<SkiffFile>, int>> FileLoaderImpl::loadFilesHere(
    std::shared_ptr<ek::NSExtensionContext> context) {
    std::vector<std::shared_ptr<ek::NSExtensionItem>> items;
    if (context) {
        for (const auto& input : context->inputItems()) {
            const auto* item = std::any_cast<std::shared_ptr<ek::NSExtensionItem>>(&input);
            if (item && *item) items.push_back(*item);
        }
    }
    std::vector<std::shared_ptr<ek::NSItemProvider>> attachments;
    for (const auto& item : items) {
        if (!item->attachments) continue;
        for (const auto& provider : *item->attachments) {
            if (provider) attachments.push_back(provider);
        }
    }

    std::vector<SkiffFile> files;
    for (const auto& provider : attachments) {
        std::optional<URL> url = co_await FileShareLoader::loadInlineShare(provider);
        if (!url) url = co_await resolveAttachment(provider);
        if (url && !refusedAsUnsendable(*url)) {
            files.push_back(co_await fileUtils->makeSkiffFile(std::move(*url)));
        }
    }

    // The typed-in text is sent only when nothing else is: alongside files it is a comment.
    if (files.empty()) {
        for (const auto& item : items) {
            if (auto url = FileShareLoader::contentTextFile(*item)) {
                files.push_back(co_await fileUtils->makeSkiffFile(std::move(*url)));
            }
        }
    }

    if (files.empty()) {
        logError("Nothing shareable in " + std::to_string(items.size()) + " extension item(s)");
        throw FileLoadError(FileLoadError::Case::invalidFileCount);
    }
    const auto expected = static_cast<int>(std::max(attachments.size(), items.size()));
    co_return std::pair{std::move(files), expected};
}

boost::asio::awaitable<std::optional<URL>> FileLoaderImpl::resolveAttachment(
    std::shared_ptr<ek::NSItemProvider> provider) {
    auto item = co_await tryLoad(provider, ek::UTType::url.identifier());
    if (!item) item = co_await tryLoad(provider, "public.image");
    if (!item) {
        logError("Failed to load file for " + provider->description());
        co_return std::nullopt;
    }

    if (!FileShareLoader::hasFileLikeType(*provider)) {
        if (auto url = FileShareLoader::fileURL(*item)) co_return url;
    }

    std::optional<URL> resolved;
    if (auto png = FileShareLoader::pngData(*item)) {
        try {
            URL target = temporaryShareDirectory().appendingPathComponent(png->second, false);
            writeShareFileData(target.path(), png->first, false);
            resolved = std::move(target);
        } catch (const std::exception&) {
            logError("Failed to handle image data");
            co_return std::nullopt;
        }
    } else if (const auto* bytes = std::get_if<ek::ItemData>(&*item)) {
        resolved = URL::fromDataRepresentation(*bytes, nullptr, false);
        if (!resolved) {
            logError("Failed to generate represented url for " + provider->description());
            co_return std::nullopt;
        }
    } else if (const auto* itemURL = std::get_if<ek::ItemURL>(&*item)) {
        resolved = URL::fromString(itemURL->absoluteString);
    }
    if (!resolved) {
        logError("Failed to cast attachment type - is " + ek::describe(*item));
        co_return std::nullopt;
    }

    // Folders are not sent; the expected count still shows that one was shared.
    if (resolved->hasDirectoryPath()) co_return std::nullopt;
    // Before the shortcut check reads it.
    if (refusedAsUnsendable(*resolved)) co_return std::nullopt;
    if (auto link = FileShareLoader::internetShortcut(*resolved)) co_return link;
    co_return resolved;
}
