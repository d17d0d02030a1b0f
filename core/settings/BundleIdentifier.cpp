/*
 * Maps bundle identifier strings to enumeration cases and back, and tells which case the running
 * program is. One table serves both directions, with a case's number as its index. Finding the
 * current case ends the process when the main bundle has no identifier or an unlisted one, so
 * callers of current() get a known case or do not return.
 */
#include "core/settings/BundleIdentifier.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/bundle/Bundle.h"

namespace {

// The order must match the enumeration, and the bit positions in kIndieMask follow it too, so
// inserting an entry in the middle shifts both.
constexpr std::array<std::string_view, BundleIdentifiers::caseCount> kRawValues{
    "brindlemesh.nwk.macos",
    "brindlemesh.nwk.indie",
    "brindlemesh.nwk.ios",
    "brindlemesh.nwk.macos.network-extension",
    "brindlemesh.nwk.indie.network-extension",
    "brindlemesh.nwk.ios.network-extension",
    "brindlemesh.nwk.ios.network-extension-tvos",
    "brindlemesh.nwk.macos.share-extension",
    "brindlemesh.nwk.indie.share-extension",
    "brindlemesh.nwk.ios.share-extension",
    "brindlemesh.nwk.macos.login-item-helper",
    "brindlemesh.nwk.indie.login-item-helper",
    "brindlemesh.nwk.macos.tests.ui",
    "brindlemesh.macos.unittest.NWKTests-macOS-Host",
    "brindlemesh.nwk.ios.tests",
    "brindlemesh.nwk.ios.widgets",
    "brindlemesh.nwk.macos.widgets",
    "brindlemesh.nwk.indie.widgets",
    "brindlemesh.nwk.ios.Drive-iOS",
    "brindlemesh.nwk.ios-zeta.share-extension",
    "brindlemesh.nwk.ios-zeta",
    "brindlemesh.nwk.ios-zeta.network-extension",
    "brindlemesh.nwk.ios-zeta.widgets",
    "brindlemesh.nwk.ios-zeta.Drive-iOS",
};

// Bit n set: case n is a standalone-edition bundle (indie, its network extension, share
// extension, login-item helper and widgets).
constexpr unsigned kIndieMask = 0x20912;

[[noreturn]] void unknownBundle() {
    std::fputs(
        "BundleIdentifiers:52: Fatal error: The current bundleIdentifier is unknown to the "
        "registry\n",
        stderr);
    // Flushed first because abort need not write out buffered output.
    std::fflush(stderr);
    std::abort();
}

}  // namespace

// Relies on the cases being numbered from 0 without gaps.
std::array<BundleIdentifier, BundleIdentifiers::caseCount> BundleIdentifiers::allCases() {
    std::array<BundleIdentifier, caseCount> cases{};
    for (std::size_t i = 0; i < caseCount; ++i)
        cases[i] = static_cast<BundleIdentifier>(i);
    return cases;
}

// Matches the whole string, case included; a listed identifier with an extra suffix is not found
// unless it has its own entry.
std::optional<BundleIdentifier> BundleIdentifiers::fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < caseCount; ++i)
        if (kRawValues[i] == raw) return static_cast<BundleIdentifier>(i);
    return std::nullopt;
}

BundleIdentifier BundleIdentifiers::current() {
    const auto identifier = platform::foundation::Bundle::main().bundleIdentifier();
    if (!identifier) unknownBundle();
    const auto found = fromRawValue(*identifier);
    if (!found) unknownBundle();
    return *found;
}

// The view points into the static table, so it stays valid for the life of the program. The index
// is not range-checked.
std::string_view rawValue(BundleIdentifier identifier) {
    return kRawValues[static_cast<std::size_t>(identifier)];
}

bool isIndie(BundleIdentifier identifier) {
    // Case 8, the indie share extension: 0x20912 shifted right by 8 is 0x209, whose low bit is 1.
    // Case 9 gives 0x104, low bit 0, so false.
    return (kIndieMask >> static_cast<unsigned>(identifier)) & 1u;
}
