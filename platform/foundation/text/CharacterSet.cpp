/*
 * Keeps sets of scalars as lists of inclusive ranges and uses them to trim or split UTF-8 text.
 * Both text functions convert to UTF-16, work with code unit indices that move by whole scalars,
 * so that a surrogate pair is never cut, and convert the resulting ranges back to UTF-8. The
 * predefined sets are built on first use and then shared.
 */
#include "platform/foundation/text/CharacterSet.h"
#include "platform/concurrency/NeverDestroyed.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace platform::foundation {

namespace {

icu::UnicodeString fromUTF8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUTF8(const icu::UnicodeString& text, int32_t start, int32_t end) {
    std::string out;
    // The temporary substring refers to the units of text without copying them, so it is converted
    // within the same expression.
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

}  // namespace

const CharacterSet& CharacterSet::whitespaces() {
    static const concurrency::NeverDestroyed<CharacterSet> set(CharacterSet({{0x0009, 0x0009},
                                                                             {0x0020, 0x0020},
                                                                             {0x00A0, 0x00A0},
                                                                             {0x1680, 0x1680},
                                                                             {0x2000, 0x200B},
                                                                             {0x202F, 0x202F},
                                                                             {0x205F, 0x205F},
                                                                             {0x3000, 0x3000}}));
    return *set;
}

const CharacterSet& CharacterSet::newlines() {
    static const concurrency::NeverDestroyed<CharacterSet> set(
        CharacterSet({{0x000A, 0x000D}, {0x0085, 0x0085}, {0x2028, 0x2029}}));
    return *set;
}

const CharacterSet& CharacterSet::whitespacesAndNewlines() {
    // Built from the other two sets, so a first call here creates those as well and a change to
    // either shows up in this one.
    static const concurrency::NeverDestroyed<CharacterSet> set(CharacterSet([] {
        std::vector<Interval> all = whitespaces().intervals_;
        all.insert(all.end(), newlines().intervals_.begin(), newlines().intervals_.end());
        std::sort(all.begin(), all.end(),
                  [](const Interval& a, const Interval& b) { return a.first < b.first; });
        return all;
    }()));
    return *set;
}

// Tests the ranges one after another with both ends included, so it relies on no order among them;
// a set without ranges contains nothing.
bool CharacterSet::contains(char32_t scalar) const {
    return std::any_of(intervals_.begin(), intervals_.end(), [scalar](const Interval& i) {
        return scalar >= i.first && scalar <= i.last;
    });
}

std::string trimmingCharacters(std::string_view utf8, const CharacterSet& set) {
    const icu::UnicodeString text = fromUTF8(utf8);
    int32_t start = 0;
    int32_t end = text.length();
    // A text made up of members alone moves start up to end; the second loop then does not run and
    // the result is empty.
    while (start < end && set.contains(static_cast<char32_t>(text.char32At(start)))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        // Looks at the scalar before end, which may be one or two units back, and moves end only
        // once that scalar proves to be a member.
        const int32_t previous = text.moveIndex32(end, -1);
        if (!set.contains(static_cast<char32_t>(text.char32At(previous)))) break;
        end = previous;
    }
    return toUTF8(text, start, end);
}

std::vector<std::string> components(std::string_view utf8, const CharacterSet& set) {
    const icu::UnicodeString text = fromUTF8(utf8);
    std::vector<std::string> pieces;
    int32_t pieceStart = 0;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (set.contains(static_cast<char32_t>(text.char32At(i)))) {
            // Splitting " a " at spaces pushes the empty range 0 to 0, then "a" from 1 to 2, and
            // leaves pieceStart at 3.
            pieces.push_back(toUTF8(text, pieceStart, i));
            pieceStart = text.moveIndex32(i, 1);
        }
    }
    // The rest is added even when empty, so n separators give n + 1 pieces.
    pieces.push_back(toUTF8(text, pieceStart, text.length()));
    return pieces;
}

}  // namespace platform::foundation
