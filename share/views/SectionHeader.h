#pragma once

#include <string>

#include "platform/foundation/attributed/AttributedString.h"
#include "platform/ui/views/View.h"

// The title of a section of devices, with the attributes of its text (search marks included).
struct SectionHeader : platform::ui::ViewModifiers<SectionHeader> {
    platform::foundation::AttributedString title;

    platform::ui::View body() const;
};

// The same with a plain, already localised title.
struct SimpleSectionHeader : platform::ui::ViewModifiers<SimpleSectionHeader> {
    std::string title;

    platform::ui::View body() const;
};
