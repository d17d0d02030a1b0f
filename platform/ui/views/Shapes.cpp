/*
 * Builds shape values and turns them into views. Each fill or stroke call wraps a copy of the
 * shape, a mode and the styles in a ShapeDesc; the overloads taking a line width or no style
 * forward to the full ones. Modifiers return changed copies.
 */
#include "platform/ui/views/Shapes.h"

#include "platform/ui/views/View.h"

namespace platform::ui {

Shape Shape::make(Kind kind, double cornerRadius, RoundedCornerStyle style) {
    Shape s;
    s.kind_ = kind;
    s.cornerRadius_ = cornerRadius;
    s.style_ = style;
    return s;
}

View Shape::fill(const ShapeStyle& style) const {
    // Fill mode passes a default StrokeStyle only because the description takes one in every mode.
    return View(detail::makeDesc<detail::ShapeDesc>(*this, detail::ShapeDesc::Mode::fill, style, StrokeStyle{}));
}

View Shape::stroke(const ShapeStyle& style, double lineWidth) const {
    return stroke(style, StrokeStyle{.lineWidth = lineWidth});
}

View Shape::stroke(const ShapeStyle& style, const StrokeStyle& strokeStyle) const {
    return View(detail::makeDesc<detail::ShapeDesc>(*this, detail::ShapeDesc::Mode::stroke, style, strokeStyle));
}

View Shape::stroke(double lineWidth) const { return stroke(ShapeStyle::foreground(), lineWidth); }

View Shape::strokeBorder(const ShapeStyle& style, double lineWidth) const {
    return strokeBorder(style, StrokeStyle{.lineWidth = lineWidth});
}

View Shape::strokeBorder(const ShapeStyle& style, const StrokeStyle& strokeStyle) const {
    return View(detail::makeDesc<detail::ShapeDesc>(*this, detail::ShapeDesc::Mode::strokeBorder, style, strokeStyle));
}

Shape Shape::inset(double amount) const {
    Shape s = *this;
    // Insets add up: inset(2).inset(3) is inset by 5, and a negative amount takes some back.
    s.inset_ += amount;
    return s;
}

std::string Shape::name() const {
    switch (kind_) {
    case Kind::rectangle: return "Rectangle";
    case Kind::roundedRectangle: return "RoundedRectangle";
    case Kind::circle: return "Circle";
    case Kind::ellipse: return "Ellipse";
    case Kind::capsule: return "Capsule";
    case Kind::containerRelative: return "ContainerRelativeShape";
    }
    return "Shape";
}

ShapeStyle ShapeStyle::opacity(double factor) const {
    ShapeStyle s = *this;
    // Factors multiply, so opacity(0.5) twice gives 0.25 of the starting value.
    s.opacity_ *= factor;
    return s;
}

}  // namespace platform::ui
