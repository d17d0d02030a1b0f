#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/ui/views/View.h"

namespace BMDesign::detail {

// Newer platform modifiers that this view layer does not implement yet (content transitions,
// scroll positions and targets, focus effects, search toolbars): applied, they are recorded on
// the view under their name, where inspection sees them, and change nothing else.
platform::ui::View recordedModifier(const platform::ui::View& content, std::string name);

inline bool isAtLeastMacOS14() {
    return platform::foundation::ProcessInfo::processInfo().isOperatingSystemAtLeast({14, 0, 0});
}

}  // namespace BMDesign::detail

// Newer platform modifiers behind a run-time test of the system version: where the system has
// them they apply (the content erased to AnyView), otherwise the content is left unchanged.
template <class Content>
struct Backport {
    Content content;

    explicit Backport(Content value) : content(std::move(value)) {}

    enum class _SearchToolbarBehavior { automatic, minimize };

    struct _ContentTransition {
        struct NumericText {
            // countsDown(Bool) or value(Double)
            std::variant<bool, double> payload;
            friend bool operator==(const NumericText&, const NumericText&) = default;
        };
        enum class Kind { _numericText, identity, opacity, interpolate, symbolEffect };

        Kind kind = Kind::identity;
        std::optional<NumericText> numericTextPayload;

        // numericText(countsDown:) and numericText(value:)
        static _ContentTransition numericText(bool countsDown) {
            return {Kind::_numericText, NumericText{countsDown}};
        }
        static _ContentTransition numericText(double value) {
            return {Kind::_numericText, NumericText{value}};
        }
        static _ContentTransition identity() { return {Kind::identity, std::nullopt}; }
        static _ContentTransition opacity() { return {Kind::opacity, std::nullopt}; }
        static _ContentTransition interpolate() { return {Kind::interpolate, std::nullopt}; }
        static _ContentTransition symbolEffect() { return {Kind::symbolEffect, std::nullopt}; }

        // "numericText(countsDown: true)", "numericText(value: 3.0)", "identity", …
        std::string description() const {
            switch (kind) {
                case Kind::_numericText:
                    if (const bool* down = std::get_if<bool>(&numericTextPayload->payload)) {
                        return std::string("numericText(countsDown: ") +
                               (*down ? "true" : "false") + ")";
                    }
                    return "numericText(value: " +
                           platform::ui::detail::describe(
                               std::get<double>(numericTextPayload->payload)) +
                           ")";
                case Kind::identity:
                    return "identity";
                case Kind::opacity:
                    return "opacity";
                case Kind::interpolate:
                    return "interpolate";
                case Kind::symbolEffect:
                    return "symbolEffect(automatic)";
            }
            return "identity";
        }
        friend bool operator==(const _ContentTransition&, const _ContentTransition&) = default;
    };

    // No run-time test: the behaviour has been there since the desktop system had searches.
    platform::ui::View searchToolbarBehavior(_SearchToolbarBehavior behavior)
        const requires std::convertible_to<Content, platform::ui::View> {
        return BMDesign::detail::recordedModifier(content,
                                                  behavior == _SearchToolbarBehavior::minimize
                                                      ? "searchToolbarBehavior(minimize)"
                                                      : "searchToolbarBehavior(automatic)");
    }

    platform::ui::View contentTransition(const _ContentTransition& transition)
        const requires std::convertible_to<Content, platform::ui::View> {
        return tested("contentTransition(" + transition.description() + ")");
    }

    template <class ID>
    platform::ui::View scrollPosition(platform::ui::Binding<std::optional<ID>> id,
                                      std::optional<platform::ui::UnitPoint> anchor)
        const requires std::convertible_to<Content, platform::ui::View> {
        (void)id;
        return tested(anchor ? "scrollPosition(id:anchor:)" : "scrollPosition(id:)");
    }

    platform::ui::View scrollTargetLayout(
        bool isEnabled = true) const requires std::convertible_to<Content, platform::ui::View> {
        return tested(std::string("scrollTargetLayout(isEnabled: ") +
                      (isEnabled ? "true" : "false") + ")");
    }

    platform::ui::View focusEffectDisabled(
        bool disabled = true) const requires std::convertible_to<Content, platform::ui::View> {
        return tested(std::string("focusEffectDisabled(") + (disabled ? "true" : "false") + ")");
    }

  private:
    // if #available(macOS 14.0, *) { AnyView(modified) } else { content }
    platform::ui::View tested(std::string modifier) const {
        const platform::ui::View view(content);
        const bool available = BMDesign::detail::isAtLeastMacOS14();
        return platform::ui::If(
            available,
            platform::ui::AnyView(BMDesign::detail::recordedModifier(view, std::move(modifier))),
            view);
    }
};
