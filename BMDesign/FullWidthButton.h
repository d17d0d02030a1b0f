#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/views/View.h"

// A wide prominent button: its label row spans the button and is 35 points high, the button as
// wide as its container up to 300 points; an optional symbol before the title and a spinner
// after it. The title is shown as given, not looked up.
struct FullWidthButton : platform::ui::ViewModifiers<FullWidthButton> {
    enum class Tint { primary, muted };

    FullWidthButton(std::string title, std::optional<std::string> systemImage, Tint tint,
                    bool isShowingSpinner, std::function<void()> action);

    platform::ui::View body() const;

    // The button's tint and its label's colour for a tint.
    static platform::ui::Color buttonTint(Tint tint);
    static platform::ui::Color labelColor(Tint tint);

    std::string title;
    std::optional<std::string> systemImage;
    Tint tint;
    std::function<void()> action;
    bool isShowingSpinner;
};
