#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace BMDesign {

// The 65 named colours of the design package, each read from the asset of its asset name in
// the package's resource bundle.
enum class ColorToken {
#define BM_COLOR_TOKEN(token, asset) token,
#include "BMDesign/ColorTokens.def"
#undef BM_COLOR_TOKEN
};

inline constexpr std::size_t kColorTokenCount = 0
#define BM_COLOR_TOKEN(token, asset) +1
#include "BMDesign/ColorTokens.def"
#undef BM_COLOR_TOKEN
    ;

// "blue500"
std::string_view tokenName(ColorToken token);
// "BMBlue500"
std::string_view assetName(ColorToken token);
// Every token, in declaration order.
const std::array<ColorToken, kColorTokenCount>& allColorTokens();

}  // namespace BMDesign
