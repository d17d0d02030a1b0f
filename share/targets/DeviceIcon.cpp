/*
 * Turns an operating system's name into a symbol image by lowercasing it once and taking the first
 * table key found anywhere inside it.
 */
#include "share/targets/DeviceIcon.h"

#include <array>
#include <string>
#include <utility>

#include "platform/foundation/text/CanonicalContains.h"
#include "platform/foundation/text/CaseMapping.h"

platform::ui::Image deviceIcon(std::string_view os) {
    // Tested in this order: the first key the name holds decides ("macios" is a Mac).
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> symbols{{
        {"mac", "desktopcomputer"},
        {"ios", "iphone.gen3"},
        {"linux", "server.rack"},
        {"android", "smartphone"},
        {"tvos", "appletv"},
        {"vision", "visionpro"},
        {"ipad", "ipad"},
    }};
    const std::string lowered = platform::foundation::lowercased(os);
    for (const auto& [key, symbol] : symbols) {
        // The keys are lower case, so the name has to be lowered before this test: "tvOS" becomes
        // "tvos" and gives "appletv".
        if (platform::foundation::canonicalContains(lowered, key)) {
            return platform::ui::Image::systemName(std::string(symbol));
        }
    }
    return platform::ui::Image::systemName("desktopcomputer");
}
