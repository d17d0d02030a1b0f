#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/oslog/Logger.h"
#include "platform/ui/views/Color.h"

namespace platform::ui::paint {

// A colour set of an asset catalog: the universal (light) value and the dark one, when given.
struct ColorAsset {
    RGBA light;
    std::optional<RGBA> dark;
    RGBA value(ColorScheme scheme) const { return scheme == ColorScheme::dark && dark ? *dark : light; }
};

// Finds "<name>.colorset/Contents.json" in the asset catalogs (*.xcassets, groups included) and
// directly in the resources of the bundle at `bundle` (the main bundle when empty). Catalogs are
// read once per resources folder. A name that is not there is logged once; a colour set that
// cannot be read is logged once as an error and counts as missing.
std::optional<ColorAsset> findColorAsset(const std::string& name, const std::filesystem::path& bundle);

// Parses the JSON of a colour set; throws std::runtime_error with the reason.
ColorAsset parseColorSet(const std::string& json);

// The log of the asset readers (colours, images).
const oslog::Logger& assetLog();

// Forgets what was read (tests that write catalogs).
void resetAssetCatalogs();

}  // namespace platform::ui::paint
