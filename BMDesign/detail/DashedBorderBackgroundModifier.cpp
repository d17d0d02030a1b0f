/*
 * Draws the border as a background of the content, so the dashes can be computed from the size the
 * content really takes. The style and scale are settled up front; the metrics wait for the
 * geometry reader, which supplies width and height.
 */
#include "BMDesign/detail/DashedBorderBackgroundModifier.h"

#include "BMDesign/DashedBorderMetrics.h"

namespace BMDesign::detail {

using namespace platform::ui;

View DashedBorderBackgroundModifier::body(View content) const {
    struct Parameters {
        double dashLength, cornerRadius, strokeWidth;
    };
    // The numbers are copied into the closure, because naming the members there would capture a
    // pointer to this modifier, which the closure might outlive.
    const Parameters parameters{dashLength, cornerRadius, strokeWidth};
    const Size scale = scaleAnimation.get();
    const ShapeStyle style =
        dashColor ? ShapeStyle(*dashColor) : ShapeStyle(HierarchicalStyle::tertiary).opacity(0.8);
    return content.background(
        GeometryReader([parameters, scale, style](const GeometryProxy& proxy) {
            const auto metrics =
                dashedBorderMetrics(proxy.size.width, proxy.size.height, parameters.dashLength,
                                    parameters.cornerRadius, parameters.strokeWidth);
            const StrokeStyle stroke{.lineWidth = parameters.strokeWidth,
                                     .lineCap = LineCap::butt,
                                     .lineJoin = LineJoin::miter,
                                     .miterLimit = 10,
                                     .dash = metrics.dashes,
                                     .dashPhase = 0};
            // The stroke uses the foreground style, which the last modifier in the chain sets to
            // the chosen one.
            return RoundedRectangle(parameters.cornerRadius, RoundedCornerStyle::continuous)
                .strokeBorder(ShapeStyle::foreground(), stroke)
                .scaleEffect(scale.width, scale.height, UnitPoint::center)
                .foregroundStyle(style);
        }),
        Alignment::center);
}

}  // namespace BMDesign::detail
