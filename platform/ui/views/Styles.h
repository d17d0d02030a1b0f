#pragma once

#include <variant>
#include <vector>

#include "platform/ui/views/Color.h"
#include "platform/ui/views/Enums.h"

namespace platform::ui {

// The hierarchical levels of the current foreground style (.primary … .quaternary).
enum class HierarchicalStyle { primary, secondary, tertiary, quaternary };

// What fills a shape or colours text: a colour, a level of the current foreground style, the
// tint (.tint), or the current foreground style itself (.foreground).
class ShapeStyle {
  public:
    enum class Special { foreground, tint };
    ShapeStyle() : value_(HierarchicalStyle::primary) {}
    ShapeStyle(Color color) : value_(std::move(color)) {}
    ShapeStyle(SystemColor color) : value_(Color(color)) {}
    ShapeStyle(HierarchicalStyle level) : value_(level) {}
    ShapeStyle(Special special) : value_(special) {}
    static ShapeStyle tint() { return ShapeStyle(Special::tint); }
    static ShapeStyle foreground() { return ShapeStyle(Special::foreground); }

    const Color* color() const { return std::get_if<Color>(&value_); }
    const HierarchicalStyle* level() const { return std::get_if<HierarchicalStyle>(&value_); }
    const Special* special() const { return std::get_if<Special>(&value_); }
    // A style whose alpha is multiplied by `factor` when it is resolved.
    ShapeStyle opacity(double factor) const;
    double opacityFactor() const { return opacity_; }

    friend bool operator==(const ShapeStyle&, const ShapeStyle&) = default;

  private:
    std::variant<HierarchicalStyle, Color, Special> value_;
    double opacity_ = 1.0;
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;
    double dashPhase = 0;
    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

}  // namespace platform::ui
