#pragma once

#include <string>

#include "platform/ui/views/View.h"

// A section heading: title font, regular weight, primary style, 3 points below. Shown as given.
struct SectionTitleView : platform::ui::ViewModifiers<SectionTitleView> {
    explicit SectionTitleView(std::string title) : title(std::move(title)) {}

    platform::ui::View body() const;

    std::string title;
};
