/*
 * Gathers what is shown of a shared file: its kind, size and thumbnail, joined with its name into
 * one SkiffFile. The helpers keep no state and first ask localPath for a path, so a URL without
 * one ends in a fallback, not an error. makeSkiffFile runs them in turn and suspends only for the
 * thumbnail.
 */
#include "share/files/FileUtilImpl.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "platform/foundation/filetype/FileTypeDescription.h"
#include "platform/foundation/formatters/ByteCountFormatter.h"
#include "platform/foundation/text/UTF16.h"
#include "platform/imaging/Thumbnail.h"

namespace {

using platform::foundation::URL;

// Only a file URL names something on this machine.
std::optional<std::string> localPath(const URL& url) {
    if (!url.isFileURL()) return std::nullopt;
    std::string path = url.path();
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

std::uint64_t FileUtilImpl::totalSize(const std::vector<URL>& urls) {
    std::uint64_t total = 0;
    for (const auto& url : urls) {
        const auto path = localPath(url);
        if (!path) continue;
        // The item's own attributes: a link is not followed, as the file manager reads them.
        struct stat info {};
        // A folder adds the size of its own entry, not that of its contents.
        if (::lstat(path->c_str(), &info) != 0) continue;
        // A negative size would wrap to a huge number in the unsigned cast.
        if (info.st_size > 0) total += static_cast<std::uint64_t>(info.st_size);
    }
    return total;
}

std::string FileUtilImpl::typeDescription(const URL& url) {
    const auto path = localPath(url);
    if (!path) return platform::foundation::unknownTypeDescription;
    return platform::foundation::localizedTypeDescription(*path);
}

// The URL comes by value, so the coroutine keeps its own copy while it is suspended.
boost::asio::awaitable<platform::ui::Image> FileUtilImpl::thumbnail(URL url, double width,
                                                                    double height) {
    const auto path = localPath(url);
    if (!path) co_return platform::ui::Image::systemName("doc");
    auto bitmap = co_await platform::imaging::thumbnailAsync(*path, width, height, 1.0);
    if (!bitmap) co_return platform::ui::Image::systemName("doc");
    // Pixels refused with std::invalid_argument end in the same symbol as a file that gave no
    // bitmap.
    try {
        co_return platform::ui::Image::bitmap(bitmap->width, bitmap->height,
                                              std::move(bitmap->rgba), 1.0,
                                              platform::ui::Image::Orientation::up, "");
    } catch (const std::invalid_argument&) {
        co_return platform::ui::Image::systemName("doc");
    }
}

boost::asio::awaitable<SkiffFile> FileUtilImpl::makeSkiffFile(URL url) {
    std::string kind = typeDescription(url);
    const auto bytes = static_cast<std::int64_t>(totalSize({url}));
    std::string size = platform::foundation::ByteCountFormatter{}.string(bytes);
    // Passes a copy: the name and the result below still need the URL.
    auto image = co_await thumbnail(url, thumbnailSide, thumbnailSide);
    // Must come before kind and size are moved from. A five-byte text gives "plain text document -
    // 5 bytes".
    std::string description = kind + " - " + size;
    // The name is shown as text; the URL keeps the file's own bytes for the upload.
    std::string name = platform::foundation::validUTF8(url.lastPathComponent());
    co_return SkiffFile{std::move(image), std::move(name), std::move(description),
                        std::move(url),   std::move(kind), std::move(size)};
}
