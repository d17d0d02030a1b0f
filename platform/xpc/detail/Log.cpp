/*
 * Sends diagnostic lines to one logger shared by the whole process, and turns text from a peer
 * into something that stays on a single line.
 */
#include "platform/xpc/detail/Log.h"

#include <cstdio>

#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/oslog/Logger.h"

namespace platform::xpc {

void logLine(oslog::OSLogType type, std::string_view line) {
    // Never destroyed: pool threads log while static destructors run.
    static const oslog::Logger* const logger =
        new oslog::Logger(foundation::ProcessInfo::processInfo().processName(), "xpc");
    logger->log(type, line);
}

std::string loggable(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t kept = text.size();
    if (kept > limit) {
        // With a limit of 256 and a two-byte character at offsets 255 and 256, offset 256 holds a
        // continuation byte, so the cut moves back to 255 and drops the character whole.
        kept = limit;
        // Back up to the start of a UTF-8 sequence.
        while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
            --kept;
    }
    out.reserve(kept + 8);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            // Doubled, so that a backslash followed by "n" in the text can't be mistaken for an
            // escaped newline.
            case '\\':
                out += "\\\\";
                break;
            default:
                // Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; an escape byte
                // becomes \x1b.
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    if (kept < text.size()) out += "…";
    return out;
}

}  // namespace platform::xpc
