/*
 * Draws the logo as three rows of three circles and, in the progress style, changes the pattern on
 * timer ticks. body() reads the pattern from the state and passes it to grid() together with the
 * tick handler, which grid() attaches to the timer. The handler asks advanceLogoFrame for the next
 * pattern and index and writes both back through bindings, so the two states move in step.
 */
#include "BMDesign/BrindlemeshLogoView.h"

#include "BMDesign/Color.h"

using namespace platform::ui;

namespace {

// The grid's gaps are an eighth of the side they divide.
constexpr double kGapFraction = 0.125;
constexpr double kIconGridFraction = 0.6;
// An icon 100 points wide gets a corner radius of about 28.2 and a grid 60 points square, whose
// gaps are then 7.5.
constexpr double kIconCornerDivisor = 3.55;

}  // namespace

BrindlemeshLogoView::BrindlemeshLogoView(Style style) : style(style) {}

platform::ui::Color BrindlemeshLogoView::dotColor(Style style, bool isOn) {
    switch (style) {
        case Style::appIcon:
            return isOn ? BMDesign::Color::logoDotOn() : BMDesign::Color::logoDotOff();
        case Style::transparentLogo:
            return isOn ? BMDesign::Color::transparentLogoDotOn()
                        : BMDesign::Color::transparentLogoDotOff();
        // This style ignores isOn, so no pattern shows: all nine dots get the off colour.
        case Style::transparentLogoOff:
            return BMDesign::Color::transparentLogoDotOff();
        case Style::progressView:
            return isOn ? BMDesign::Color::progressLogoDotOn()
                        : BMDesign::Color::progressLogoDotOff();
    }
    return BMDesign::Color::logoDotOff();
}

View BrindlemeshLogoView::grid(Style style, double width, double height, const DotsDefinition& dots,
                               const TimerPublisher& timer, std::function<void()> advanceFrame) {
    std::vector<View> rows;
    for (int y = 0; y < 3; ++y) {
        std::vector<View> circles;
        for (int x = 0; x < 3; ++x) {
            circles.push_back(Circle().foregroundStyle(dotColor(style, dots.stateForDotAt(x, y))));
        }
        // Gaps between columns come from the width and gaps between rows from the height. A width
        // of 80 gives two gaps of 10 and leaves 60 for three circles.
        rows.push_back(
            HStack({.alignment = VerticalAlignment::center, .spacing = kGapFraction * width},
                   std::move(circles)));
    }
    // The timer is attached to the whole grid, not to a circle, so a tick advances the pattern
    // once and not nine times.
    return VStack({.alignment = HorizontalAlignment::center, .spacing = kGapFraction * height},
                  std::move(rows))
        .onReceive(timer, std::move(advanceFrame));
}

// advanceFrame(): the handler of one tick, holding the state by its bindings so that it may
// outlive this copy of the view.
std::function<void()> BrindlemeshLogoView::advanceFrameHandler() const {
    return [style = style, current = currentDotsDefinition.binding(),
            index = currentDotsDefinitionIndex.binding()] {
        // The grid listens to the timer in every style, so the others must leave here before any
        // state is written.
        if (style != Style::progressView) return;
        const auto next = BMDesign::advanceLogoFrame(style, {current.get(), index.get()});
        // Only the pattern is set inside the animation; body() does not read the index, so its
        // change has nothing to animate.
        withAnimation(Animation::easeOut(0.3), [&] { current.set(next.current); });
        index.set(next.index);
    };
}

View BrindlemeshLogoView::body() const {
    // Local copies let the reader closures below capture values instead of this, which may be gone
    // when they run.
    const DotsDefinition dots = currentDotsDefinition.get();
    const Style style = this->style;
    const TimerPublisher timer = this->timer;
    const auto advance = advanceFrameHandler();
    if (style != Style::appIcon) {
        return GeometryReader([=](const GeometryProxy& proxy) {
            return grid(style, proxy.size.width, proxy.size.height, dots, timer, advance);
        });
    }
    return GeometryReader([=](const GeometryProxy& proxy) {
        const double w = proxy.size.width;
        return ZStack({.alignment = Alignment::center},
                      {
                          RoundedRectangle(w / kIconCornerDivisor, RoundedCornerStyle::continuous)
                              .fill(BMDesign::ShapeStyle::logoBackground()),
                          GeometryReader([=](const GeometryProxy& inner) {
                              // The inner reader measures the framed square, so the gaps follow
                              // the grid's own side and not the full width of the icon.
                              return grid(style, inner.size.width, inner.size.height, dots, timer,
                                          advance);
                          }).frame(kIconGridFraction * w, kIconGridFraction * w),
                      });
    });
}
