#pragma once

#include "BMDesign/LogoDots.h"
#include "platform/ui/views/View.h"

// The product's logo: a three-by-three grid of dots, each on or off, filling whatever it is
// offered. The progress style steps through fifteen patterns, one every 0.3 seconds, each change
// animated; the other styles show one pattern.
struct BrindlemeshLogoView : platform::ui::ViewModifiers<BrindlemeshLogoView> {
    using Style = BrindlemeshLogoStyle;
    using DotsDefinition = BrindlemeshLogoDotsDefinition;

    explicit BrindlemeshLogoView(Style style);

    platform::ui::View body() const;

    Style style;

    static platform::ui::Color dotColor(Style style, bool isOn);

  private:
    // The grid in a reader of width by height, with the pattern and the tick handler.
    static platform::ui::View grid(Style style, double width, double height,
                                   const DotsDefinition& dots,
                                   const platform::ui::TimerPublisher& timer,
                                   std::function<void()> advanceFrame);
    std::function<void()> advanceFrameHandler() const;

    platform::ui::State<DotsDefinition> currentDotsDefinition{DotsDefinition::initial()};
    platform::ui::TimerPublisher timer = platform::ui::Timer::publish(0.3);
    platform::ui::State<int> currentDotsDefinitionIndex{0};
};
