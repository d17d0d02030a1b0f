#pragma once

#include <optional>
#include <string>

#include "platform/ui/views/View.h"

// A title with an optional value on the trailing side, which the user can select and copy.
// Both are shown as given, not looked up.
struct LabeledText : platform::ui::ViewModifiers<LabeledText> {
    LabeledText(std::string title, std::optional<std::string> value = std::nullopt);

    platform::ui::View body() const;

    std::string title;
    std::optional<std::string> value;
};
