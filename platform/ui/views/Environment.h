#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

#include "platform/ui/views/Font.h"
#include "platform/ui/views/Styles.h"

namespace platform::ui {

// The rendering mode a widget host draws in (ui-facts §6.2).
enum class WidgetRenderingMode { fullColor, accented, vibrant };

// Values that flow down the view tree; modifiers change them for their content. Set one with
// `.environment(&EnvironmentValues::lineSpacing, 8.0)` or the named modifiers (font, tint, …).
struct EnvironmentValues {
    ColorScheme colorScheme = ColorScheme::light;
    double displayScale = 2;  // pixels per point the layout snaps to
    std::optional<Font> font;  // nil: the view's own default (body for text)
    std::optional<FontWeight> fontWeight;
    bool bold = false;
    bool italic = false;
    std::optional<ShapeStyle> foregroundStyle;  // nil: primary
    std::optional<Color> tint;                  // nil: the accent colour
    std::optional<int> lineLimit;
    TruncationMode truncationMode = TruncationMode::tail;
    double minimumScaleFactor = 1.0;
    TextAlignment multilineTextAlignment = TextAlignment::leading;
    double lineSpacing = 0;
    bool isEnabled = true;
    ButtonStyle buttonStyle = ButtonStyle::automatic;
    ControlSize controlSize = ControlSize::regular;
    TextFieldStyle textFieldStyle = TextFieldStyle::automatic;
    ProgressViewStyle progressViewStyle = ProgressViewStyle::automatic;
    LabelStyle labelStyle = LabelStyle::automatic;
    TextSelectability textSelection = TextSelectability::disabled;
    ImageScale imageScale = ImageScale::medium;
    Visibility scrollContentBackground = Visibility::automatic;
    double defaultPadding = 16;
    WidgetRenderingMode widgetRenderingMode = WidgetRenderingMode::fullColor;
    bool showsWidgetContainerBackground = true;
    // Keys of the programs' own (EnvironmentKey): by name.
    std::map<std::string, std::any> custom;
};

// The same values in both, so that what was evaluated under one holds under the other. Values
// of the programs' own keys cannot be compared: environments that have any are never the same.
bool sameValues(const EnvironmentValues& a, const EnvironmentValues& b);

}  // namespace platform::ui
