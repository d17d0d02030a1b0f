#pragma once

#include <array>
#include <optional>
#include <string_view>

// Every bundle identifier the client core may run under, in registry order.
enum class BundleIdentifier {
    macos,
    indie,
    ios,
    macosNetworkExtension,
    indieNetworkExtension,
    iosNetworkExtension,
    iosNetworkExtensionTvos,
    macosZoderOrivuvura,
    indieZoderOrivuvura,
    iosZoderOrivuvura,
    macosLoginItemHelper,
    indieLoginItemHelper,
    macosTestsUI,
    macosUnitTestHost,
    iosTests,
    iosWidgets,
    macosWidgets,
    indieWidgets,
    iosDriveIOS,
    iosZetaZoderOrivuvura,
    iosZeta,
    iosZetaNetworkExtension,
    iosZetaWidgets,
    iosZetaDriveIOS,
};

namespace BundleIdentifiers {

inline constexpr std::size_t caseCount = 24;

// Every case in registry order.
std::array<BundleIdentifier, caseCount> allCases();

// The running bundle's case. A bundle without an identifier, or with one the registry does not
// know (letter case counts), is a packaging error: the process stops with
// "The current bundleIdentifier is unknown to the registry".
BundleIdentifier current();

// The first case (in registry order) whose raw value equals the text exactly.
std::optional<BundleIdentifier> fromRawValue(std::string_view rawValue);

}  // namespace BundleIdentifiers

std::string_view rawValue(BundleIdentifier identifier);

// Whether the bundle belongs to the standalone edition.
bool isIndie(BundleIdentifier identifier);
