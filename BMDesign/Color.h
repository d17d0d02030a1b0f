#pragma once

#include "BMDesign/ColorToken.h"
#include "platform/ui/views/Color.h"
#include "platform/ui/views/Styles.h"

namespace BMDesign {

// The package's members on the platform's Color: BMDesign::Color::blue500() is Color.blue500,
// the named colour of the token's asset in the package's resource bundle. Each is made on first
// use, once per process, from any thread; the first one locates the resource bundle (and ends
// the process when it is missing).
struct Color {
#define BM_COLOR_TOKEN(token, asset) static const platform::ui::Color& token();
#include "BMDesign/ColorTokens.def"
#undef BM_COLOR_TOKEN

    Color() = delete;
};

// The same members where a shape style is expected (foregroundStyle, fill): each is the Color of
// the same name as a shape style, made under the same one-time guard.
struct ShapeStyle {
#define BM_COLOR_TOKEN(token, asset) static platform::ui::ShapeStyle token();
#include "BMDesign/ColorTokens.def"
#undef BM_COLOR_TOKEN

    ShapeStyle() = delete;
};

// The colour of a token, by value of the enumeration.
const platform::ui::Color& color(ColorToken token);

// For tests: how many times the token's colour was made (0 before its first use, then 1).
int colorCreationCount(ColorToken token);

}  // namespace BMDesign
