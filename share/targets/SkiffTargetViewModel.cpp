#include "share/targets/SkiffTargetViewModel.h"

#include <utility>

#include "share/targets/DeviceIcon.h"
#include "share/targets/HighlightMatches.h"

namespace {

using platform::foundation::AttributedString;
using platform::foundation::NSAttributedString;

NSAttributedString marked(const std::string& text, const HighlightPatterns& patterns) {
    AttributedString attributed(text);
    highlightMatches(patterns, attributed);
    return NSAttributedString(std::move(attributed));
}

}  // namespace

SkiffTargetViewModel::SkiffTargetViewModel(FileTarget target)
    : target(std::move(target)),
      rawDeviceName(this->target.Node.ComputedName),
      rawDeviceDescription(this->target.Node.Hostinfo.OS.value_or(std::string())),
      deviceIcon(*this, ::deviceIcon(rawDeviceDescription)) {
    applyFilter(std::nullopt);
}

void SkiffTargetViewModel::applyFilter(const std::optional<std::vector<std::string>>& terms) {
    if (terms && !terms->empty()) {
        applyFilter(HighlightPatterns(*terms));
        return;
    }
    deviceName = NSAttributedString(rawDeviceName);
    deviceDescription = NSAttributedString(rawDeviceDescription);
}

void SkiffTargetViewModel::applyFilter(const HighlightPatterns& patterns) {
    if (patterns.terms().empty()) {
        applyFilter(std::nullopt);
        return;
    }
    // Both texts are marked before either is published.
    NSAttributedString name = marked(rawDeviceName, patterns);
    NSAttributedString description = marked(rawDeviceDescription, patterns);
    deviceName = std::move(name);
    deviceDescription = std::move(description);
}
