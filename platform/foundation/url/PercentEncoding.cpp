#include "platform/foundation/url/PercentEncoding.h"

#include <cctype>

namespace platform::foundation::detail {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(unsigned char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

bool isPchar(unsigned char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool allowed(unsigned char c, URLPart part) {
    switch (part) {
        case URLPart::path:
            return isPchar(c) || c == '/';
        case URLPart::pathNoColon:
            return (isPchar(c) || c == '/') && c != ':';
        case URLPart::query:
        case URLPart::fragment:
            return isPchar(c) || c == '/' || c == '?';
        case URLPart::queryItem:
            return (isPchar(c) || c == '/' || c == '?') && c != '&' && c != '=' && c != '+';
        case URLPart::userOrPassword:
        case URLPart::host:
            return isUnreserved(c) || isSubDelim(c);
        case URLPart::anyURI:
            return isPchar(c) || c == '/' || c == '?' || c == '#' || c == '[' || c == ']';
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

}  // namespace

std::string percentEncode(std::string_view text, URLPart part) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (part == URLPart::anyURI && c == '%' && i + 2 < text.size() && isHex(text[i + 1]) &&
            isHex(text[i + 2])) {
            out += '%';  // already an escape: keep it
            continue;
        }
        if (allowed(c, part)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace platform::foundation::detail
