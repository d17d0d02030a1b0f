#pragma once

#include <optional>
#include <string>

namespace platform::ui {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The macOS text styles (ui-facts §2.1): fixed sizes, no dynamic type.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

enum class FontDesign { standard, monospaced, rounded, serif };

// A font as views ask for it. Inter stands in for the system font (Inter Display from 20 pt,
// as the system switches to its display cut there).
class Font {
  public:
    static const Font largeTitle;
    static const Font title;
    static const Font title2;
    static const Font title3;
    static const Font headline;
    static const Font body;
    static const Font callout;
    static const Font subheadline;
    static const Font footnote;
    static const Font caption;
    static const Font caption2;

    static Font system(double size, FontWeight weight = FontWeight::regular,
                       FontDesign design = FontDesign::standard);
    static Font system(TextStyle style, FontDesign design = FontDesign::standard);

    Font weight(FontWeight weight) const;
    Font bold() const;  // the style's emphasised weight (ui-facts §2.1)
    Font italic() const;
    Font monospacedDigit() const;

    double size() const { return size_; }
    FontWeight resolvedWeight() const { return weight_; }
    std::optional<TextStyle> textStyle() const { return style_; }
    bool isItalic() const { return italic_; }
    bool hasMonospacedDigits() const { return monospacedDigit_; }
    FontDesign design() const { return design_; }
    // The family pango is asked for.
    std::string family() const;
    // "body", "headline", "system(20, semibold)"; for test failures.
    std::string description() const;

    friend bool operator==(const Font&, const Font&) = default;

  private:
    Font() = default;
    std::optional<TextStyle> style_;
    double size_ = 13;
    FontWeight weight_ = FontWeight::regular;
    FontDesign design_ = FontDesign::standard;
    bool italic_ = false;
    bool monospacedDigit_ = false;
};

// The system font size of a control size (NSFont.systemFontSize(for:)).
enum class ControlSize { mini, small, regular, large, extraLarge };
double controlFontSize(ControlSize size);

std::string weightName(FontWeight weight);

}  // namespace platform::ui
