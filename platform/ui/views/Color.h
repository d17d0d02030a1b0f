#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/attributed/Color.h"
#include "platform/ui/views/ViewModifiers.h"

namespace platform::ui {

// Straight-alpha sRGB components in 0...1.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

// The colours the system defines for both appearances (ui-facts §3).
enum class SystemColor {
    primary,      // labelColor
    secondary,    // secondaryLabelColor
    tertiary,
    quaternary,
    separator,
    windowBackground,
    controlBackground,
    textBackground,
    accent,
    link,
    keyboardFocusIndicator,
    red,
    orange,
    yellow,
    green,
    mint,
    teal,
    cyan,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray,
    white,
    black,
    clear,
};

// A colour as views hold it: components, a system colour, or an asset's name in a bundle, each
// with an opacity factor. What it looks like is decided when it is painted, in the appearance
// of that moment. A colour is also a view that fills what it is offered.
class Color : public ViewModifiers<Color> {
  public:
    Color() : value_(SystemColor::clear) {}
    Color(SystemColor system) : value_(system) {}

    static Color rgb(double red, double green, double blue, double opacity = 1.0);
    static Color rgb255(int red, int green, int blue, double opacity = 1.0);
    // Color(white:opacity:)
    static Color whiteLevel(double white, double opacity = 1.0);
    // Color("BMGreen", bundle:): the colour set "<name>.colorset" in the asset catalogs under
    // the bundle's Resources/ (the main bundle's when `bundle` is empty).
    static Color named(std::string name, std::filesystem::path bundle = {});
    // A foundation colour attribute: "blue", "white" and the other system names, an asset's
    // name, or components.
    static Color from(const foundation::Color& attribute);

    static const Color primary;
    static const Color secondary;
    static const Color accentColor;
    static const Color red;
    static const Color orange;
    static const Color yellow;
    static const Color green;
    static const Color mint;
    static const Color teal;
    static const Color cyan;
    static const Color blue;
    static const Color indigo;
    static const Color purple;
    static const Color pink;
    static const Color brown;
    static const Color gray;
    static const Color white;
    static const Color black;
    static const Color clear;

    // Color.opacity(_:): multiplies the alpha.
    Color opacity(double factor) const;
    double opacityFactor() const { return opacity_; }

    struct Components {
        RGBA rgba;
        friend bool operator==(const Components&, const Components&) = default;
    };
    struct Asset {
        std::string name;
        std::filesystem::path bundle;
        friend bool operator==(const Asset&, const Asset&) = default;
    };
    const Components* components() const { return std::get_if<Components>(&value_); }
    const SystemColor* system() const { return std::get_if<SystemColor>(&value_); }
    const Asset* asset() const {
        const auto* a = std::get_if<std::shared_ptr<const Asset>>(&value_);
        return a ? a->get() : nullptr;
    }

    // The components in an appearance. An asset colour that cannot be found is clear; the
    // missing name is logged once per process.
    RGBA resolve(ColorScheme scheme) const;

    // "red", "rgba(1, 0, 0, 1)", "named(BMGreen)", with " @0.5" for an opacity factor.
    std::string description() const;

    friend bool operator==(const Color& a, const Color& b) {
        if (a.opacity_ != b.opacity_ || a.value_.index() != b.value_.index()) return false;
        if (a.asset()) return *a.asset() == *b.asset();
        return a.value_ == b.value_;
    }

  private:
    // An asset's name and bundle are shared between copies: colours are copied often.
    std::variant<SystemColor, Components, std::shared_ptr<const Asset>> value_;
    double opacity_ = 1.0;
};

// The system colour table (ui-facts §3) for one appearance.
RGBA systemColorValue(SystemColor color, ColorScheme scheme);

}  // namespace platform::ui
