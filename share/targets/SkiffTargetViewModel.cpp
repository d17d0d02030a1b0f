/*
 * Keeps a row's name and OS in plain form and publishes them either plain or with the matches of
 * the search terms marked. The constructor fills the raw, lower-cased and plain texts and
 * publishes the plain ones. Each applyFilter starts from the plain texts again, so the marks of an
 * earlier search do not add up.
 */
#include "share/targets/SkiffTargetViewModel.h"

#include <utility>

#include "platform/foundation/text/CaseMapping.h"
#include "share/targets/DeviceIcon.h"
#include "share/targets/HighlightMatches.h"

namespace {

using platform::foundation::AttributedString;
using platform::foundation::NSAttributedString;

// The plain text with the stretches marked.
NSAttributedString marked(const NSAttributedString& plain,
                          const std::vector<AttributedString::Range>& ranges) {
    AttributedString attributed = plain.attributedString();
    applyHighlights(ranges, attributed);
    return NSAttributedString(std::move(attributed));
}

}  // namespace

// The parameter is moved into the member of the same name, so the later initialisers read
// this->target. They run in the header's declaration order, which has to keep the raw texts ahead
// of everything made from them.
SkiffTargetViewModel::SkiffTargetViewModel(FileTarget target)
    : target(std::move(target)),
      rawDeviceName(this->target.Node.ComputedName),
      rawDeviceDescription(this->target.Node.Hostinfo.OS.value_or(std::string())),
      searchedName(platform::foundation::lowercased(rawDeviceName)),
      searchedDescription(platform::foundation::lowercased(rawDeviceDescription)),
      deviceIcon(*this, ::deviceIcon(rawDeviceDescription)),
      plainName_(rawDeviceName),
      plainDescription_(rawDeviceDescription) {
    applyFilter(std::nullopt);
}

void SkiffTargetViewModel::applyFilter(const std::optional<std::vector<std::string>>& terms) {
    if (terms && !terms->empty()) {
        applyFilter(HighlightPatterns(*terms));
        return;
    }
    publish(deviceName, plainName_);
    publish(deviceDescription, plainDescription_);
}

void SkiffTargetViewModel::applyFilter(const HighlightPatterns& patterns) {
    if (patterns.terms().empty()) {
        // nullopt leads straight to the plain texts, so the two overloads cannot call each other
        // without end.
        applyFilter(std::nullopt);
        return;
    }
    // Both texts are marked before either is published. Most rows of a search have no match:
    // their plain texts are compared as they are, without making a marked copy.
    const auto nameRanges = highlightRanges(patterns, plainName_.attributedString());
    const auto descriptionRanges = highlightRanges(patterns, plainDescription_.attributedString());
    if (nameRanges.empty() && descriptionRanges.empty()) {
        publish(deviceName, plainName_);
        publish(deviceDescription, plainDescription_);
        return;
    }
    // For the term "mac", the name "MacBook" becomes a copy with bytes 0 to 3 marked, while the OS
    // "linux" is taken plain.
    NSAttributedString name = nameRanges.empty() ? plainName_ : marked(plainName_, nameRanges);
    NSAttributedString description = descriptionRanges.empty()
                                         ? plainDescription_
                                         : marked(plainDescription_, descriptionRanges);
    publish(deviceName, std::move(name));
    publish(deviceDescription, std::move(description));
}
