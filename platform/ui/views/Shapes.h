#pragma once

#include "platform/ui/views/Styles.h"
#include "platform/ui/views/ViewModifiers.h"

namespace platform::ui {

// A shape: as a view it fills its frame with the foreground style; fill, stroke and
// strokeBorder choose otherwise. Also what clipShape and contentShape take.
class Shape : public ViewModifiers<Shape> {
  public:
    enum class Kind { rectangle, roundedRectangle, circle, ellipse, capsule, containerRelative };

    View fill(const ShapeStyle& style = ShapeStyle::foreground()) const;
    // A stroke centred on the outline (half of it outside the frame).
    View stroke(const ShapeStyle& style, double lineWidth = 1) const;
    View stroke(const ShapeStyle& style, const StrokeStyle& strokeStyle) const;
    View stroke(double lineWidth = 1) const;
    // A stroke inside the frame (the shape inset by half the line width).
    View strokeBorder(const ShapeStyle& style, double lineWidth = 1) const;
    View strokeBorder(const ShapeStyle& style, const StrokeStyle& strokeStyle) const;
    Shape inset(double amount) const;

    Kind kind() const { return kind_; }
    double cornerRadius() const { return cornerRadius_; }
    RoundedCornerStyle cornerStyle() const { return style_; }
    double insetAmount() const { return inset_; }
    std::string name() const;  // "Circle", "RoundedRectangle"

    friend bool operator==(const Shape&, const Shape&) = default;

    static Shape make(Kind kind, double cornerRadius = 0, RoundedCornerStyle style = RoundedCornerStyle::circular);

  private:
    Shape() = default;
    Kind kind_ = Kind::rectangle;
    double cornerRadius_ = 0;
    RoundedCornerStyle style_ = RoundedCornerStyle::circular;
    double inset_ = 0;
};

inline Shape Rectangle() { return Shape::make(Shape::Kind::rectangle); }
inline Shape Circle() { return Shape::make(Shape::Kind::circle); }
inline Shape Ellipse() { return Shape::make(Shape::Kind::ellipse); }
inline Shape Capsule() { return Shape::make(Shape::Kind::capsule); }
inline Shape RoundedRectangle(double cornerRadius, RoundedCornerStyle style = RoundedCornerStyle::circular) {
    return Shape::make(Shape::Kind::roundedRectangle, cornerRadius, style);
}
// The widget host's container shape: a continuous rounded rectangle of the host's corner radius.
inline Shape ContainerRelativeShape() { return Shape::make(Shape::Kind::containerRelative, 20, RoundedCornerStyle::continuous); }

}  // namespace platform::ui
