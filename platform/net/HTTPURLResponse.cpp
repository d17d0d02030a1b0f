/*
 * Answers header queries from the list of fields in the order received. Lookup by name ignores
 * ASCII case, while the dictionary keeps differently spelt names apart; both join repeats with a
 * comma and a space.
 */
#include "platform/net/HTTPURLResponse.h"

#include <charconv>

namespace platform::net {

// Folds A to Z by hand, so the result does not depend on the locale and other bytes must match
// exactly.
bool headerNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

HTTPURLResponse::HTTPURLResponse(foundation::URL url, int statusCode,
                                 std::vector<std::pair<std::string, std::string>> headerFields)
    : url_(std::move(url)), statusCode_(statusCode), fields_(std::move(headerFields)) {}

std::map<std::string, std::string> HTTPURLResponse::allHeaderFields() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : fields_) {
        auto [it, inserted] = out.emplace(name, value);
        if (!inserted) it->second += ", " + value;
    }
    return out;
}

std::optional<std::string> HTTPURLResponse::value(std::string_view field) const {
    std::optional<std::string> out;
    for (const auto& [name, v] : fields_) {
        if (!headerNamesEqual(name, field)) continue;
        out = out ? *out + ", " + v : v;
    }
    return out;
}

// The whole text must be one non-negative number that fits 64 bits. "12x" stops early and gives
// -1, as does "5, 5", which value() makes from two equal fields.
std::int64_t HTTPURLResponse::expectedContentLength() const {
    const auto text = value("Content-Length");
    std::int64_t n = -1;
    if (!text) return -1;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc() || end != text->data() + text->size() || n < 0) return -1;
    return n;
}

}  // namespace platform::net
