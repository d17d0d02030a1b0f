/*
 * Turns a text style or an explicit size into a Font value and answers what that value means for
 * drawing and for test output. A table gives each style its size, normal weight and emphasised
 * weight; the style constants, bold() and description() all read it, so a change to a row reaches
 * all three. The modifiers copy the font, change one field and return the copy, which lets calls
 * be chained without touching the shared constants.
 */
#include "platform/ui/views/Font.h"

#include <cstdio>

namespace platform::ui {

namespace {

// One row of the style table: size in points, the weight the style starts with, and the weight
// bold() switches to.
struct StyleMetrics {
    double size;
    FontWeight weight;
    FontWeight emphasized;
};

StyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return {26, FontWeight::regular, FontWeight::bold};
    case TextStyle::title: return {22, FontWeight::regular, FontWeight::bold};
    case TextStyle::title2: return {17, FontWeight::regular, FontWeight::bold};
    case TextStyle::title3: return {15, FontWeight::regular, FontWeight::semibold};
    case TextStyle::headline: return {13, FontWeight::bold, FontWeight::heavy};
    case TextStyle::body: return {13, FontWeight::regular, FontWeight::semibold};
    case TextStyle::callout: return {12, FontWeight::regular, FontWeight::semibold};
    case TextStyle::subheadline: return {11, FontWeight::regular, FontWeight::semibold};
    case TextStyle::footnote: return {10, FontWeight::regular, FontWeight::semibold};
    case TextStyle::caption: return {10, FontWeight::regular, FontWeight::medium};
    case TextStyle::caption2: return {10, FontWeight::medium, FontWeight::semibold};
    }
    // Reached only by a value outside the enumerators; it gets the same row as body.
    return {13, FontWeight::regular, FontWeight::semibold};
}

const char* styleName(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return "largeTitle";
    case TextStyle::title: return "title";
    case TextStyle::title2: return "title2";
    case TextStyle::title3: return "title3";
    case TextStyle::headline: return "headline";
    case TextStyle::body: return "body";
    case TextStyle::callout: return "callout";
    case TextStyle::subheadline: return "subheadline";
    case TextStyle::footnote: return "footnote";
    case TextStyle::caption: return "caption";
    case TextStyle::caption2: return "caption2";
    }
    return "body";
}

}  // namespace

// These may be initialised at run time, so a global in another source file should not read them in
// its own initialiser.
const Font Font::largeTitle = Font::system(TextStyle::largeTitle);
const Font Font::title = Font::system(TextStyle::title);
const Font Font::title2 = Font::system(TextStyle::title2);
const Font Font::title3 = Font::system(TextStyle::title3);
const Font Font::headline = Font::system(TextStyle::headline);
const Font Font::body = Font::system(TextStyle::body);
const Font Font::callout = Font::system(TextStyle::callout);
const Font Font::subheadline = Font::system(TextStyle::subheadline);
const Font Font::footnote = Font::system(TextStyle::footnote);
const Font Font::caption = Font::system(TextStyle::caption);
const Font Font::caption2 = Font::system(TextStyle::caption2);

Font Font::system(double size, FontWeight weight, FontDesign design) {
    Font f;
    f.size_ = size;
    f.weight_ = weight;
    f.design_ = design;
    return f;
}

Font Font::system(TextStyle style, FontDesign design) {
    Font f;
    const StyleMetrics m = metrics(style);
    // Remembering the style, not just its size and weight, is what lets bold() and description()
    // look the row up again later.
    f.style_ = style;
    f.size_ = m.size;
    f.weight_ = m.weight;
    f.design_ = design;
    return f;
}

Font Font::weight(FontWeight weight) const {
    Font f = *this;
    // The style stays set, so a later bold() still replaces this weight with the style's
    // emphasised one.
    f.weight_ = weight;
    return f;
}

Font Font::bold() const {
    Font f = *this;
    // The result depends on the style: caption goes to medium, body to semibold and headline,
    // already bold, to heavy. A font made from a plain size has no style and gets bold.
    f.weight_ = style_ ? metrics(*style_).emphasized : FontWeight::bold;
    return f;
}

Font Font::italic() const {
    Font f = *this;
    f.italic_ = true;
    return f;
}

Font Font::monospacedDigit() const {
    Font f = *this;
    f.monospacedDigit_ = true;
    return f;
}

std::string Font::family() const {
    if (design_ == FontDesign::monospaced) return "DejaVu Sans Mono";
    if (design_ == FontDesign::serif) return "DejaVu Serif";
    // The rounded design has no family of its own here and lands on this line with the standard
    // one. The size decides: title at 22 gives Inter Display, title2 at 17 gives Inter.
    return size_ >= 20 ? "Inter Display" : "Inter";
}

std::string weightName(FontWeight weight) {
    switch (weight) {
    case FontWeight::ultraLight: return "ultraLight";
    case FontWeight::thin: return "thin";
    case FontWeight::light: return "light";
    case FontWeight::regular: return "regular";
    case FontWeight::medium: return "medium";
    case FontWeight::semibold: return "semibold";
    case FontWeight::bold: return "bold";
    case FontWeight::heavy: return "heavy";
    case FontWeight::black: return "black";
    }
    return "regular";
}

std::string Font::description() const {
    // The bare style name is used only while weight and slant are the style's own. Design and
    // monospaced digits are not part of the text, so fonts differing only in those read the same.
    if (style_ && weight_ == metrics(*style_).weight && !italic_) return styleName(*style_);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", size_);
    // With a style the size is left out, as the style implies it: headline.bold() gives
    // "headline(heavy)" and body.italic() gives "body(regular, italic)". Without one, %g prints
    // 20.0 as 20, giving "system(20, semibold)".
    std::string text = style_ ? std::string(styleName(*style_)) + "(" : "system(" + std::string(buffer) + ", ";
    text += weightName(weight_);
    if (italic_) text += ", italic";
    return text + ")";
}

double controlFontSize(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return 9;
    case ControlSize::small: return 11;
    case ControlSize::regular: return 13;
    case ControlSize::large: return 13;
    case ControlSize::extraLarge: return 15;
    }
    return 13;
}

}  // namespace platform::ui
