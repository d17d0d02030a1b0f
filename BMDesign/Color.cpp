/*
 * Makes each token's colour on first request and keeps it in a static slot for later calls. The
 * accessors generated from the token list all go through color(), so the Color and ShapeStyle
 * forms share one slot per token.
 */
#include "BMDesign/Color.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "BMDesign/ResourceBundle.h"

namespace BMDesign {

namespace {

// One guard per token: a token's colour is made at its own first use, not with the others.
struct TokenSlot {
    std::once_flag once;
    std::optional<platform::ui::Color> color;
    std::atomic<int> creations{0};
};

std::array<TokenSlot, kColorTokenCount>& slots() {
    static std::array<TokenSlot, kColorTokenCount> all;
    return all;
}

}  // namespace

const platform::ui::Color& color(ColorToken token) {
    TokenSlot& slot = slots()[static_cast<std::size_t>(token)];
    // Threads that arrive during creation wait here, so the optional is filled when it is read
    // below. If creation throws, the flag stays unset and the next call tries again.
    std::call_once(slot.once, [&] {
        const auto& bundle = resourceBundle();
        slot.color = platform::ui::Color::named(std::string(assetName(token)), bundle.bundlePath());
        ++slot.creations;
    });
    return *slot.color;
}

int colorCreationCount(ColorToken token) {
    return slots()[static_cast<std::size_t>(token)].creations.load();
}

#define BM_COLOR_TOKEN(token, asset)               \
    const platform::ui::Color& Color::token() {    \
        return color(ColorToken::token);           \
    }                                              \
    platform::ui::ShapeStyle ShapeStyle::token() { \
        return color(ColorToken::token);           \
    }
#include "BMDesign/ColorTokens.def"
#undef BM_COLOR_TOKEN

}  // namespace BMDesign
