/*
 * Holds the logo's patterns, converts them to and from text, and steps through the progress table.
 * The initial pattern and the table are both written as text and parsed by fromDescription on
 * first use, then kept in statics. advanceLogoFrame works on a state passed by value, so the
 * caller must store the result for the next tick.
 */
#include "BMDesign/LogoDots.h"

#include <stdexcept>
#include <vector>

#include "BMDesign/FatalError.h"

using Dots = BrindlemeshLogoDotsDefinition;

const Dots& BrindlemeshLogoDotsDefinition::initial() {
    static const Dots dots = fromDescription("... / XXX / .X.");
    return dots;
}

bool BrindlemeshLogoDotsDefinition::stateForDotAt(int x, int y) const {
    const std::array<bool, 3>* row = nullptr;
    switch (y) {
        case 0:
            row = &firstRow;
            break;
        case 1:
            row = &secondRow;
            break;
        case 2:
            row = &thirdRow;
            break;
        default:
            // fatalError does not return, so row is never null after the switch.
            BMDesign::fatalError("Out of bounds");
    }
    if (x < 0 || x > 2) BMDesign::fatalError("Index out of range");
    return (*row)[static_cast<std::size_t>(x)];
}

std::string BrindlemeshLogoDotsDefinition::description() const {
    std::string text;
    for (const auto* row : {&firstRow, &secondRow, &thirdRow}) {
        // The separator goes before the second and third rows only, since text is empty just at
        // the first.
        if (!text.empty()) text += " / ";
        for (bool on : *row)
            text += on ? 'X' : '.';
    }
    return text;
}

Dots BrindlemeshLogoDotsDefinition::fromDescription(std::string_view text) {
    Dots dots;
    std::array<bool, 3>* rows[] = {&dots.firstRow, &dots.secondRow, &dots.thirdRow};
    std::size_t row = 0;
    std::size_t column = 0;
    for (char c : text) {
        // Spaces are skipped wherever they stand, so ".../XXX/.X." reads the same as the spaced
        // form.
        if (c == ' ') continue;
        if (c == '/') {
            // A row closed with fewer than three dots leaves the loop with column below 3, so the
            // test after the loop throws.
            if (column != 3) break;
            ++row;
            column = 0;
            continue;
        }
        // This test comes before the write below, so a fourth dot or a fourth row throws instead
        // of writing past the arrays.
        if ((c != 'X' && c != '.') || row > 2 || column > 2) {
            throw std::invalid_argument("not a logo pattern: " + std::string(text));
        }
        (*rows[row])[column++] = c == 'X';
    }
    // Complete text ends on row 2 with three dots read; empty text, missing rows and a trailing
    // slash all fail here.
    if (row != 2 || column != 3)
        throw std::invalid_argument("not a logo pattern: " + std::string(text));
    return dots;
}

namespace BMDesign {

std::span<const Dots> logoProgressFrames() {
    static const std::vector<Dots> frames = [] {
        std::vector<Dots> all;
        for (const char* text : {
                 ".XX / X.X / ..X",
                 ".XX / ..X / .X.",
                 ".XX / ... / ..X",
                 "..X / .X. / ...",
                 ".X. / ... / ...",
                 "... / ..X / ...",
                 "... / ... / ...",
                 "..X / ... / ...",
                 "... / ... / X..",
                 "... / ... / XX.",
                 "... / X.. / XX.",
                 "... / XX. / .X.",
                 "... / XX. / .XX",
                 "... / XXX / ..X",
                 ".X. / XXX / X.X",
             }) {
            all.push_back(Dots::fromDescription(text));
        }
        return all;
    }();
    return frames;
}

LogoProgressState advanceLogoFrame(BrindlemeshLogoStyle style, LogoProgressState state) {
    if (style != BrindlemeshLogoStyle::progressView) return state;
    const auto frames = logoProgressFrames();
    // The frame is taken before the index moves, so index 0 shows the first pattern. At index 14
    // the last one shows and (14 + 1) % 15 returns to 0. The index must already be within the
    // table, as the span does not check it.
    state.current = frames[static_cast<std::size_t>(state.index)];
    state.index = (state.index + 1) % static_cast<int>(frames.size());
    return state;
}

}  // namespace BMDesign
