#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace platform::foundation {

// The value of a colour attribute. Foundation only carries colours; what they look like is the
// view layer's business, so a colour is either a named one ("blue", "white", an asset's name)
// that the painter resolves, or explicit RGBA components in 0...1.
class Color {
  public:
    struct RGBA {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;
        friend bool operator==(const RGBA&, const RGBA&) = default;
    };

    static Color named(std::string name) { return Color(std::move(name)); }
    static Color rgba(double red, double green, double blue, double alpha = 1.0);
    static Color blue() { return named("blue"); }
    static Color white() { return named("white"); }

    bool isNamed() const { return std::holds_alternative<std::string>(value_); }
    // Empty when the colour is given by components.
    const std::string* name() const { return std::get_if<std::string>(&value_); }
    const RGBA* components() const { return std::get_if<RGBA>(&value_); }

    // "blue", or "rgba(0.1, 0.2, 0.3, 1)".
    std::string description() const;

    friend bool operator==(const Color&, const Color&) = default;

  private:
    explicit Color(std::variant<std::string, RGBA> value) : value_(std::move(value)) {}

    std::variant<std::string, RGBA> value_;
};

}  // namespace platform::foundation
