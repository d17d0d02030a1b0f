/*
 * Works out the sheet header's icon and texts by branching on whether there are no files, one or
 * several. The title builds on typeDescription(), and the subtitle of several files on
 * sizeDescription(). The first file is read only where the list is known to hold exactly one.
 */
#include "share/targets/SkiffSelectorViewModel.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/foundation/formatters/ByteCountFormatter.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"
#include "share/files/FileUtilImpl.h"

namespace {

using platform::foundation::NSLocalizedString;
using platform::foundation::stringWithFormat;

}  // namespace

// The parameter hides the member of the same name, so std::move(files) moves the argument into the
// published list.
SkiffSelectorViewModel::SkiffSelectorViewModel(std::vector<SkiffFile> files)
    : files(*this, std::move(files)), actionButtonText(NSLocalizedString("actionDone")) {}

int SkiffSelectorViewModel::nodeCount(SkiffTargetOwnership ownership) const {
    // A lookup with find leaves the map unchanged, where operator[] would insert a missing
    // ownership and could not be used in a const method.
    const auto found = nodeCounts.find(ownership);
    return found == nodeCounts.end() ? 0 : found->second;
}

platform::ui::Image SkiffSelectorViewModel::icon() const {
    switch (files->size()) {
        case 0:
            return platform::ui::Image::systemName("exclamationmark.triangle");
        case 1:
            return files->front().thumbnail;
        default:
            return platform::ui::Image::systemName("folder");
    }
}

std::string SkiffSelectorViewModel::sizeDescription() const {
    std::vector<platform::foundation::URL> urls;
    urls.reserve(files->size());
    for (const auto& file : files.get())
        urls.push_back(file.url);
    const std::uint64_t total = FileUtilImpl::totalSize(urls);
    // The formatter is given a signed count, so a total above the largest int64 value is capped
    // there; a bare cast would turn it negative.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return platform::foundation::ByteCountFormatter().string(
        static_cast<std::int64_t>(total > limit ? limit : total));
}

std::string SkiffSelectorViewModel::title() const {
    if (files->empty()) return NSLocalizedString("sk_noFiles");
    return stringWithFormat(NSLocalizedString("sk_shareTitle"), {typeDescription()});
}

std::string SkiffSelectorViewModel::typeDescription() const {
    // Tests for exactly one, so an empty list never reaches front() and gives the "sk_files" text
    // with 0.
    if (files->size() == 1) return files->front().typeDescription;
    return stringWithFormat(NSLocalizedString("sk_files"), {std::to_string(files->size())});
}

std::string SkiffSelectorViewModel::subtitle() const {
    switch (files->size()) {
        case 0:
            return {};
        case 1:
            return files->front().name + " - " + files->front().sizeDescription;
        default:
            return sizeDescription();
    }
}
