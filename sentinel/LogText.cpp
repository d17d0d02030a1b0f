/*
 * Both public functions share one loop, which first settles how many input bytes to keep and then
 * escapes those, so the limit counts input and the output may be longer.
 */
#include "sentinel/LogText.h"

#include <cstdio>

namespace {

std::string escaped(std::string_view text, std::size_t limit, bool quoted) {
    std::size_t kept = text.size();
    if (kept > limit) {
        kept = limit;
        // UTF-8 continuation bytes look like 10xxxxxx. If the first dropped byte is one, the cut
        // would split a character, so it moves back to that character's start: 255 one-byte
        // characters and a two-byte one, with limit 256, keep 255 bytes.
        while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
            --kept;
    }
    std::string out;
    out.reserve(kept + 8);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u{%X}", c);
            out += buf;
        } else if (quoted && (c == '"' || c == '\\')) {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (kept < text.size()) out += "…";
    return out;
}

}  // namespace

std::string logText(std::string_view text, std::size_t limit) {
    return escaped(text, limit, false);
}

std::string describe(const std::optional<std::string>& value) {
    return value ? "Optional(\"" + escaped(*value, 256, true) + "\")" : "nil";
}
