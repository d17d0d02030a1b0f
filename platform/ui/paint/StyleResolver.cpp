/*
 * Turns a style into a concrete colour for one environment. An explicit colour is resolved for the
 * colour scheme, while levels and special styles read the environment's foreground style, tint and
 * colour scheme. Foreground lookups go through the same level logic, entered at the primary level.
 * Opacities multiply into the alpha along the way, and nothing is kept between calls.
 */
#include "platform/ui/paint/StyleResolver.h"

namespace platform::ui::paint {

namespace {

SystemColor labelOf(HierarchicalStyle level) {
    switch (level) {
    case HierarchicalStyle::primary: return SystemColor::primary;
    case HierarchicalStyle::secondary: return SystemColor::secondary;
    case HierarchicalStyle::tertiary: return SystemColor::tertiary;
    case HierarchicalStyle::quaternary: return SystemColor::quaternary;
    }
    return SystemColor::primary;
}

// A custom foreground at a lower level: the colour fainter, as the label colours are.
double levelOpacity(HierarchicalStyle level) {
    switch (level) {
    case HierarchicalStyle::primary: return 1.0;
    case HierarchicalStyle::secondary: return 0.55;
    case HierarchicalStyle::tertiary: return 0.3;
    case HierarchicalStyle::quaternary: return 0.12;
    }
    return 1.0;
}

// Works on its own copy and multiplies into the existing alpha, so successive factors compound.
RGBA withOpacity(RGBA c, double factor) {
    c.alpha *= factor;
    return c;
}

// With a custom colour as the foreground, the three opacities multiply: alpha 0.8, level secondary
// (0.55) and a style factor of 0.5 give 0.22.
RGBA resolveLevel(HierarchicalStyle level, const EnvironmentValues& e) {
    const ShapeStyle* current = e.foregroundStyle ? &*e.foregroundStyle : nullptr;
    if (current) {
        if (const auto* c = current->color())
            return withOpacity(c->resolve(e.colorScheme), levelOpacity(level) * current->opacityFactor());
        if (const auto* l = current->level()) {
            // .secondary of .secondary stays secondary; deeper levels step down from it.
            const int combined = std::min(3, int(*l) + int(level));
            return withOpacity(systemColorValue(labelOf(HierarchicalStyle(combined)), e.colorScheme),
                               current->opacityFactor());
        }
        if (const auto* s = current->special(); s && *s == ShapeStyle::Special::tint)
            return withOpacity(tintColor(e), levelOpacity(level) * current->opacityFactor());
    }
    // Reached when no foreground is set, and also when the foreground is a special style other
    // than tint; ending here instead of resolving it again avoids endless recursion.
    return systemColorValue(labelOf(level), e.colorScheme);
}

}  // namespace

RGBA tintColor(const EnvironmentValues& e) {
    return e.tint ? e.tint->resolve(e.colorScheme) : systemColorValue(SystemColor::accent, e.colorScheme);
}

RGBA foregroundColor(const EnvironmentValues& e) { return resolveLevel(HierarchicalStyle::primary, e); }

RGBA resolveStyle(const ShapeStyle& style, const EnvironmentValues& e) {
    RGBA c;
    if (const auto* color = style.color()) {
        c = color->resolve(e.colorScheme);
    } else if (const auto* level = style.level()) {
        c = resolveLevel(*level, e);
    } else if (const auto* special = style.special()) {
        // A foreground result already carries the environment style's own opacity; the factor
        // applied below is that of the requested style, so the two multiply.
        c = *special == ShapeStyle::Special::tint ? tintColor(e) : foregroundColor(e);
    }
    return withOpacity(c, style.opacityFactor());
}

}  // namespace platform::ui::paint
