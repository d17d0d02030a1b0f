/*
 * Counts user-perceived characters, returning the byte count for ASCII without CR LF and otherwise
 * counting the steps of the thread's shared ICU break iterator.
 */
#include "platform/foundation/text/Graphemes.h"

#include "platform/foundation/text/CharacterBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace platform::foundation {

std::size_t graphemeCount(std::string_view utf8) {
    bool ascii = true;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and fail the
        // test below.
        const auto c = static_cast<unsigned char>(utf8[i]);
        // CR LF is the one ASCII pair that forms a single cluster.
        if (c >= 0x80 || (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) {
            ascii = false;
            break;
        }
    }
    if (ascii) return utf8.size();

    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    icu::BreakIterator& iterator = characterBreaks();
    iterator.setText(text);
    std::size_t count = 0;
    // The boundary at 0 is not counted, only those after it: "e" + U+0301 has boundaries at 0 and
    // 2, which makes one.
    iterator.first();
    while (iterator.next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

}  // namespace platform::foundation
