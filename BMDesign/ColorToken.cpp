/*
 * Maps tokens to their names and asset names through a table generated from the token list, with
 * the enumeration value as the index.
 */
#include "BMDesign/ColorToken.h"

namespace BMDesign {

namespace {

struct TokenNames {
    std::string_view token;
    std::string_view asset;
};

// The enumeration expands the same list, so entry i belongs to token i; a separately ordered table
// would return wrong names.
constexpr TokenNames kNames[] = {
#define BM_COLOR_TOKEN(token, asset) {#token, asset},
#include "BMDesign/ColorTokens.def"
#undef BM_COLOR_TOKEN
};
static_assert(std::size(kNames) == kColorTokenCount);

}  // namespace

// The value is not range-checked: it must be a declared token.
std::string_view tokenName(ColorToken token) {
    return kNames[static_cast<std::size_t>(token)].token;
}

std::string_view assetName(ColorToken token) {
    return kNames[static_cast<std::size_t>(token)].asset;
}

const std::array<ColorToken, kColorTokenCount>& allColorTokens() {
    static const std::array<ColorToken, kColorTokenCount> tokens = [] {
        std::array<ColorToken, kColorTokenCount> all{};
        for (std::size_t i = 0; i < kColorTokenCount; ++i)
            all[i] = static_cast<ColorToken>(i);
        return all;
    }();
    return tokens;
}

}  // namespace BMDesign
