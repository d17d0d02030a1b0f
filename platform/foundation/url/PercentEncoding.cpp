/*
 * Encodes text for a given part of a URL and decodes %XX escapes. Each part maps to a set of
 * characters that pass as they are. A lone "%" is in none of these sets, so encoding escapes it;
 * the anyURI part alone first looks for escapes already present and keeps them.
 */
#include "platform/foundation/url/PercentEncoding.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/hexdig_chars.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/rfc/sub_delim_chars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace platform::foundation::detail {

namespace {

namespace urls = boost::urls;
using urls::grammar::lut_chars;

// The characters each part lets through unencoded, from RFC 3986's sets.
constexpr lut_chars kPath = urls::pchars + '/';
constexpr lut_chars kPathNoColon = kPath - ':';
constexpr lut_chars kQuery = urls::pchars + '/' + '?';
// These three characters separate or alter the items of a query, so inside a name or value they
// must be escaped.
constexpr lut_chars kQueryItem = kQuery - '&' - '=' - '+';
constexpr lut_chars kUserHost = urls::unreserved_chars + urls::sub_delim_chars;
constexpr lut_chars kAnyURI = kQuery + '#' + '[' + ']';

const lut_chars& allowed(URLPart part) {
    switch (part) {
        case URLPart::path:
            return kPath;
        case URLPart::pathNoColon:
            return kPathNoColon;
        case URLPart::query:
        case URLPart::fragment:
            return kQuery;
        case URLPart::queryItem:
            return kQueryItem;
        case URLPart::userOrPassword:
        case URLPart::host:
            return kUserHost;
        case URLPart::anyURI:
            break;
    }
    return kAnyURI;
}

// The escape "%XX" at text[i], as its byte value; -1 when there is none.
int escapeAt(std::string_view text, std::size_t i) {
    // Both digits must lie within the text, so "%4" at the end is no escape. "%41" gives 4 * 16 +
    // 1 = 65.
    if (text[i] != '%' || i + 2 >= text.size()) return -1;
    const int high = urls::grammar::hexdig_value(text[i + 1]);
    const int low = urls::grammar::hexdig_value(text[i + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string percentEncode(std::string_view text, URLPart part) {
    const lut_chars& chars = allowed(part);
    // Here "%" is plain text: "%20" becomes "%2520", and decoding gives "%20" back.
    if (part != URLPart::anyURI) return urls::encode(text, chars);
    // Text that already holds escapes keeps them; only the stretches between are encoded.
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // `from` marks the start of the stretch not yet written. "a b%20c%" writes "a%20b", copies
    // "%20" and leaves "c%", which the call after the loop turns into "c%25".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (escapeAt(text, i) < 0) continue;
        out += urls::encode(text.substr(from, i - from), chars);
        out += text.substr(i, 3);
        i += 2;
        from = i + 1;
    }
    out += urls::encode(text.substr(from), chars);
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const int byte = escapeAt(text, i); byte >= 0) {
            out += static_cast<char>(byte);
            // Skipping the digits means that decoded output is not decoded again: "%2541" gives
            // "%41", not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace platform::foundation::detail
