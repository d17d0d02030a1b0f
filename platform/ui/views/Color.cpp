/*
 * Resolves colours to RGBA for a light or dark scheme, and converts them from text attributes and
 * to readable text. A Color holds a system colour, fixed components or a named asset, plus a
 * separate opacity. It stays symbolic until resolve is called, so the same value can give
 * different results in the two schemes. The system colour names serve both description and the
 * lookup in from, so the two must agree.
 */
#include "platform/ui/views/Color.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "platform/ui/paint/AssetCatalog.h"

namespace platform::ui {

namespace {

// Scales 0...255 channels to 0...1, while alpha is already a fraction: rgb(50, 50, 50) gives about
// 0.196 per channel and alpha 1. Nothing is clamped.
RGBA rgb(int r, int g, int b, double a = 1.0) { return RGBA{r / 255.0, g / 255.0, b / 255.0, a}; }

// These strings are also the keys that from matches against, so renaming one changes which
// attribute names count as system colours.
const char* systemName(SystemColor c) {
    switch (c) {
    case SystemColor::primary: return "primary";
    case SystemColor::secondary: return "secondary";
    case SystemColor::tertiary: return "tertiary";
    case SystemColor::quaternary: return "quaternary";
    case SystemColor::separator: return "separator";
    case SystemColor::windowBackground: return "windowBackground";
    case SystemColor::controlBackground: return "controlBackground";
    case SystemColor::textBackground: return "textBackground";
    // The one name that differs from its enumerator: an attribute must say "accentColor", as
    // "accent" would be looked up as an asset.
    case SystemColor::accent: return "accentColor";
    case SystemColor::link: return "link";
    case SystemColor::keyboardFocusIndicator: return "keyboardFocusIndicator";
    case SystemColor::red: return "red";
    case SystemColor::orange: return "orange";
    case SystemColor::yellow: return "yellow";
    case SystemColor::green: return "green";
    case SystemColor::mint: return "mint";
    case SystemColor::teal: return "teal";
    case SystemColor::cyan: return "cyan";
    case SystemColor::blue: return "blue";
    case SystemColor::indigo: return "indigo";
    case SystemColor::purple: return "purple";
    case SystemColor::pink: return "pink";
    case SystemColor::brown: return "brown";
    case SystemColor::gray: return "gray";
    case SystemColor::white: return "white";
    case SystemColor::black: return "black";
    case SystemColor::clear: return "clear";
    }
    return "clear";
}

}  // namespace

RGBA systemColorValue(SystemColor c, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    switch (c) {
    // The label colours are black or white with partial alpha, so they take on some of whatever
    // lies behind them.
    case SystemColor::primary: return dark ? rgb(255, 255, 255, 0.847) : rgb(0, 0, 0, 0.847);
    case SystemColor::secondary: return dark ? rgb(255, 255, 255, 0.549) : rgb(0, 0, 0, 0.498);
    case SystemColor::tertiary: return dark ? rgb(255, 255, 255, 0.251) : rgb(0, 0, 0, 0.259);
    case SystemColor::quaternary: return dark ? rgb(255, 255, 255, 0.098) : rgb(0, 0, 0, 0.098);
    case SystemColor::separator: return dark ? rgb(255, 255, 255, 0.10) : rgb(0, 0, 0, 0.10);
    case SystemColor::windowBackground: return dark ? rgb(50, 50, 50) : rgb(236, 236, 236);
    case SystemColor::controlBackground:
    case SystemColor::textBackground: return dark ? rgb(30, 30, 30) : rgb(255, 255, 255);
    case SystemColor::accent: return dark ? rgb(10, 132, 255) : rgb(0, 122, 255);
    case SystemColor::link: return dark ? rgb(65, 156, 255) : rgb(0, 104, 218);
    case SystemColor::keyboardFocusIndicator: return dark ? rgb(26, 169, 255, 0.30) : rgb(0, 103, 244, 0.25);
    case SystemColor::red: return dark ? rgb(255, 69, 58) : rgb(255, 59, 48);
    case SystemColor::orange: return dark ? rgb(255, 159, 10) : rgb(255, 149, 0);
    case SystemColor::yellow: return dark ? rgb(255, 214, 10) : rgb(255, 204, 0);
    case SystemColor::green: return dark ? rgb(50, 215, 75) : rgb(40, 205, 65);
    case SystemColor::mint: return dark ? rgb(102, 212, 207) : rgb(0, 199, 190);
    case SystemColor::teal: return dark ? rgb(106, 196, 220) : rgb(89, 173, 196);
    case SystemColor::cyan: return dark ? rgb(90, 200, 245) : rgb(85, 190, 240);
    case SystemColor::blue: return dark ? rgb(10, 132, 255) : rgb(0, 122, 255);
    case SystemColor::indigo: return dark ? rgb(94, 92, 230) : rgb(88, 86, 214);
    case SystemColor::purple: return dark ? rgb(191, 90, 242) : rgb(175, 82, 222);
    case SystemColor::pink: return dark ? rgb(255, 55, 95) : rgb(255, 45, 85);
    case SystemColor::brown: return dark ? rgb(172, 142, 104) : rgb(162, 132, 94);
    case SystemColor::gray: return dark ? rgb(152, 152, 157) : rgb(142, 142, 147);
    // White, black and clear are the same in both schemes.
    case SystemColor::white: return rgb(255, 255, 255);
    case SystemColor::black: return rgb(0, 0, 0);
    case SystemColor::clear: return RGBA{0, 0, 0, 0};
    }
    return RGBA{};
}

// These constants store the system colour, not its RGBA, so they follow the scheme passed to
// resolve.
const Color Color::primary{SystemColor::primary};
const Color Color::secondary{SystemColor::secondary};
const Color Color::accentColor{SystemColor::accent};
const Color Color::red{SystemColor::red};
const Color Color::orange{SystemColor::orange};
const Color Color::yellow{SystemColor::yellow};
const Color Color::green{SystemColor::green};
const Color Color::mint{SystemColor::mint};
const Color Color::teal{SystemColor::teal};
const Color Color::cyan{SystemColor::cyan};
const Color Color::blue{SystemColor::blue};
const Color Color::indigo{SystemColor::indigo};
const Color Color::purple{SystemColor::purple};
const Color Color::pink{SystemColor::pink};
const Color Color::brown{SystemColor::brown};
const Color Color::gray{SystemColor::gray};
const Color Color::white{SystemColor::white};
const Color Color::black{SystemColor::black};
const Color Color::clear{SystemColor::clear};

Color Color::rgb(double red, double green, double blue, double opacity) {
    Color c;
    // The components keep alpha 1 and the opacity goes in its own field. Storing it in both would
    // apply it twice in resolve, turning 0.5 into 0.25.
    c.value_ = Components{RGBA{red, green, blue, 1.0}};
    c.opacity_ = opacity;
    return c;
}

Color Color::rgb255(int red, int green, int blue, double opacity) {
    // Dividing by 255.0 keeps the fraction, so 128 becomes about 0.502; integer division would
    // give 0.
    return rgb(red / 255.0, green / 255.0, blue / 255.0, opacity);
}

Color Color::whiteLevel(double white, double opacity) { return rgb(white, white, white, opacity); }

Color Color::named(std::string name, std::filesystem::path bundle) {
    Color c;
    // Copies of the colour share one immutable name and bundle path instead of duplicating the
    // strings. The catalog is not consulted here, so an unknown name shows up only in resolve.
    c.value_ = std::make_shared<const Asset>(Asset{std::move(name), std::move(bundle)});
    return c;
}

// Explicit components come first, with their alpha becoming the opacity. An attribute without
// components must carry a name, which is tried as a system colour and then taken as an asset name.
Color Color::from(const foundation::Color& attribute) {
    if (const auto* comps = attribute.components())
        return rgb(comps->red, comps->green, comps->blue, comps->alpha);
    // Marked search results name their colours on every run of every row: a lookup, not a scan.
    static const auto* const systemByName = [] {
        // Built once, on first use, and deliberately not freed, so it stays usable while other
        // statics are destroyed at exit. The string_view keys point at literals, which live as
        // long as the program.
        auto* table = new std::unordered_map<std::string_view, SystemColor>();
        // Relies on the enumerators running without gaps from 0 to clear; one placed after clear
        // would not be found by name. One placed before it needs a case in systemName, or it would
        // register as "clear" first and emplace would then ignore the real clear.
        for (int i = 0; i <= int(SystemColor::clear); ++i) table->emplace(systemName(SystemColor(i)), SystemColor(i));
        return table;
    }();
    const std::string& name = *attribute.name();
    // System names win over assets, so an asset called "red" cannot be reached from an attribute.
    if (const auto found = systemByName->find(name); found != systemByName->end()) return Color(found->second);
    return named(name);
}

Color Color::opacity(double factor) const {
    Color c = *this;
    // Multiplies rather than sets, so opacity(0.5) applied twice leaves a quarter of the original
    // opacity.
    c.opacity_ *= factor;
    return c;
}

RGBA Color::resolve(ColorScheme scheme) const {
    RGBA value;
    if (const auto* s = system()) {
        value = systemColorValue(*s, scheme);
    } else if (const auto* c = components()) {
        value = c->rgba;
    } else if (const auto* a = asset()) {
        const auto found = paint::findColorAsset(a->name, a->bundle);
        // A missing asset draws nothing instead of failing.
        if (!found) return RGBA{0, 0, 0, 0};
        value = found->value(scheme);
    }
    // Scales the alpha the colour already has: primary at opacity 0.5 resolves to 0.847 * 0.5,
    // about 0.42.
    value.alpha *= opacity_;
    return value;
}

// The bundle is left out, so assets of the same name from different bundles read alike.
std::string Color::description() const {
    std::string text;
    if (const auto* s = system()) {
        text = systemName(*s);
    } else if (const auto* c = components()) {
        // Four %g values of at most 13 characters each, plus the punctuation, fit with room to
        // spare.
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "rgba(%g, %g, %g, %g)", c->rgba.red, c->rgba.green, c->rgba.blue,
                      c->rgba.alpha);
        text = buffer;
    } else if (const auto* a = asset()) {
        text = "named(" + a->name + ")";
    }
    // Opacity is printed apart from the components, whose own alpha stays 1: rgb(1, 0, 0, 0.5)
    // gives "rgba(1, 0, 0, 1) @0.5".
    if (opacity_ != 1.0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " @%g", opacity_);
        text += buffer;
    }
    return text;
}

}  // namespace platform::ui
