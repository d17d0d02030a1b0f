/*
 * Answers from a file named after the cache key when it can, and otherwise lays out the text,
 * draws it and tries to save the PNG for the next call. Keys that cannot serve as a file name skip
 * both the lookup and the write.
 */
#include "core/util/EmojiImage.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/filemanager/TemporaryDirectory.h"
#include "platform/posix/FileContents.h"
#include "platform/ui/host/ViewHost.h"
#include "platform/ui/layout/TextMeasurer.h"
#include "platform/ui/views/View.h"

namespace {

namespace ui = platform::ui;

// Cached images are small; anything larger under the key is not ours.
constexpr std::size_t cacheFileLimit = 16 << 20;

// Keeps the cache file directly inside the temporary folder, since a slash or ".." would lead
// elsewhere. The explicit length 2 is needed to include the NUL character in the search set.
bool isPlainFileName(std::string_view key) {
    return !key.empty() && key != "." && key != ".." &&
           key.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<std::vector<std::uint8_t>> render(std::string_view text, double fontSize) {
    const ui::Font font = ui::Font::system(fontSize);
    ui::layout::TextRequest request;
    request.runs.push_back(ui::layout::ResolvedRun{std::string(text), font});
    const auto measured = ui::layout::TextMeasurer::forThread().measure(request, std::nullopt,
                                                                        std::nullopt);
    // A host needs a real area to draw on, so text without width or height, such as an empty
    // measurement, gives no image.
    if (!measured || measured->size.width <= 0 || measured->size.height <= 0) return std::nullopt;
    ui::HostOptions options;
    options.transparent = true;
    // fixedSize keeps the text at its own size, matching the measured size given to the host.
    ui::ViewHost host(ui::Text::verbatim(std::string(text)).font(font).fixedSize(),
                      measured->size, options);
    return host.pngData();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> emojiImage(std::string_view text, double fontSize,
                                                    std::string_view cacheKey) {
    const bool cacheable = isPlainFileName(cacheKey);
    std::filesystem::path file;
    if (cacheable) {
        file = platform::foundation::temporaryDirectory() / std::string(cacheKey);
        if (auto cached = platform::posix::readFile(file, cacheFileLimit)) {
            return std::vector<std::uint8_t>(cached->begin(), cached->end());
        }
    }
    auto png = render(text, fontSize);
    // A failed rendering is not stored, so a later call with the same key tries again.
    if (!png || !cacheable) return png;
    try {
        const auto dir = platform::foundation::prepareTemporaryDirectory();
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        platform::posix::writeFileAtomically(dir / std::string(cacheKey),
                                             std::span<const std::uint8_t>(*png));
    } catch (const std::exception&) {
        // The cache is an optimisation: the bytes are still the answer.
    }
    return png;
}
