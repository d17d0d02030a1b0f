/*
 * Converts between local paths and file URLs, and renders loaded items as text. fileURL() and
 * path() are counterparts: one percent-encodes every byte outside a fixed set, the other strips
 * scheme, host, query and fragment before decoding. describe() picks a format by the variant's
 * current alternative, with helpers for bytes and dictionary values.
 */
#include "platform/extensionkit/LoadedItem.h"

#include <cctype>
#include <cstdio>

namespace platform::extensionkit {

namespace {

// '/' stays as the separator. '%', '?' and '#' are left out on purpose: they must be encoded, or
// path() would decode or cut at them.
bool unreservedInPath(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

// The -1 for a non-hex character is how path() recognises a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hexBytes(const ItemData& bytes) {
    // As the platform prints data: groups of four bytes, long buffers shortened in the middle.
    static const char digits[] = "0123456789abcdef";
    auto group = [&](std::size_t from, std::size_t to) {
        std::string out;
        // A space goes before every fourth byte counted from `from`, so five bytes print as
        // "68656c6c 6f".
        for (std::size_t i = from; i < to; ++i) {
            if (i > from && (i - from) % 4 == 0) out += ' ';
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 0xF];
        }
        return out;
    };
    // Up to 24 bytes print in full; 25 bytes print as 0 to 7, the dots, then 17 to 24.
    if (bytes.size() <= 24) return group(0, bytes.size());
    return group(0, 8) + " ... " + group(bytes.size() - 8, bytes.size());
}

std::string describeValue(const platform::foundation::PlistValue& value) {
    if (const auto* s = value.string()) return "\"" + *s + "\"";
    if (auto i = value.int64()) return std::to_string(*i);
    if (const auto* b = value.boolean()) return *b ? "1" : "0";
    return "<" + std::string(value.typeName()) + ">";
}

}  // namespace

ItemURL ItemURL::fileURL(const std::filesystem::path& path, bool isDirectory) {
    std::string out = "file://";
    // Unsigned, so bytes from 0x80 up stay positive for isalnum and for the two-digit format; a
    // multi-byte character becomes one escape per byte.
    for (unsigned char c : path.string()) {
        if (unreservedInPath(c)) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // The root folder already ends in '/', and gets no second one.
    if (isDirectory && (out.empty() || out.back() != '/')) out += '/';
    return ItemURL{out};
}

bool ItemURL::isFileURL() const {
    if (absoluteString.size() < 5) return false;
    std::string scheme = absoluteString.substr(0, 5);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "file:";
}

std::optional<std::filesystem::path> ItemURL::path() const {
    if (!isFileURL()) return std::nullopt;
    std::string_view rest(absoluteString);
    rest.remove_prefix(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    // Must precede decoding, so that an encoded "%3F" survives as a '?' in the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An incomplete or non-hex escape is copied as it stands; "%20" gives 2 * 16 + 0 = 32, a
        // space.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    // Drops a directory's closing slash but keeps the root "/".
    if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return std::filesystem::path(decoded);
}

std::string describe(const LoadedItem& item) {
    // One overload per alternative of LoadedItem; std::visit does not compile if an alternative
    // has no usable overload.
    struct Describer {
        std::string operator()(const ItemURL& url) const { return url.absoluteString; }
        std::string operator()(const ItemData& bytes) const {
            return "{length = " + std::to_string(bytes.size()) + ", bytes = 0x" + hexBytes(bytes) +
                   "}";
        }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const AttributedText& text) const { return text.string + "{\n}"; }
        std::string operator()(const ItemImage& image) const {
            return "<NSImage> {length = " + std::to_string(image.encoded.size()) + "}";
        }
        std::string operator()(const platform::foundation::PlistDictionary& dictionary) const {
            std::string out = "{\n";
            for (const auto& [key, value] : dictionary) {
                out += "    " + key + " = " + describeValue(value) + ";\n";
            }
            return out + "}";
        }
    };
    return std::visit(Describer{}, item);
}

}  // namespace platform::extensionkit
