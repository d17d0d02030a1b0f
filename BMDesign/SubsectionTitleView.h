#pragma once

#include <string>

#include "platform/ui/views/View.h"

// A subsection heading: title3 font, semibold, secondary style, no padding. Shown as given.
struct SubsectionTitleView : platform::ui::ViewModifiers<SubsectionTitleView> {
    explicit SubsectionTitleView(std::string title) : title(std::move(title)) {}

    platform::ui::View body() const;

    std::string title;
};
