#pragma once

#include <concepts>
#include <utility>

#include "platform/ui/views/View.h"

// Modifiers that exist on some platforms only: applied where this one has them, otherwise the
// content as it is.
template <class Content>
struct IfAvailable {
    Content content;

    explicit IfAvailable(Content value) : content(std::move(value)) {}

    enum class _TitleDisplayMode { automatic, inline_, large };
    enum class _TextSelectability { enabled };

    platform::ui::View textSelection(
        _TextSelectability) const requires std::convertible_to<Content, platform::ui::View> {
        return platform::ui::View(content).textSelection(platform::ui::TextSelectability::enabled);
    }

    // The desktop has no navigation bar title.
    platform::ui::View navigationBarTitleDisplayMode(
        _TitleDisplayMode) const requires std::convertible_to<Content, platform::ui::View> {
        return platform::ui::View(content);
    }
};
