#pragma once

#include <array>
#include <span>
#include <string>

// The logo's styles and patterns, as BrindlemeshLogoView::Style and ::DotsDefinition.

enum class BrindlemeshLogoStyle { appIcon, transparentLogo, transparentLogoOff, progressView };

// One pattern of the three-by-three grid: rows top to bottom, dots left to right, true is on.
struct BrindlemeshLogoDotsDefinition {
    std::array<bool, 3> firstRow{};
    std::array<bool, 3> secondRow{};
    std::array<bool, 3> thirdRow{};

    // ... / XXX / .X.
    static const BrindlemeshLogoDotsDefinition& initial();

    // The dot in column x of row y. A row outside 0...2 ends the process with "Out of bounds",
    // a column outside it with "Index out of range".
    bool stateForDotAt(int x, int y) const;

    // "... / XXX / .X.": X for a dot that is on.
    std::string description() const;
    // The inverse of description(); for tables of patterns.
    static BrindlemeshLogoDotsDefinition fromDescription(std::string_view text);

    friend bool operator==(const BrindlemeshLogoDotsDefinition&,
                           const BrindlemeshLogoDotsDefinition&) = default;
};

namespace BMDesign {

// The fifteen patterns the progress style cycles through, built once.
std::span<const BrindlemeshLogoDotsDefinition> logoProgressFrames();

// What the logo shows and where its progress table stands.
struct LogoProgressState {
    BrindlemeshLogoDotsDefinition current = BrindlemeshLogoDotsDefinition::initial();
    int index = 0;
    friend bool operator==(const LogoProgressState&, const LogoProgressState&) = default;
};

// One timer tick: the progress style shows the frame at the index and moves the index on,
// modulo the table's length; other styles ignore the tick.
LogoProgressState advanceLogoFrame(BrindlemeshLogoStyle style, LogoProgressState state);

}  // namespace BMDesign
