/*
 * Keeps request headers in a small ordered list searched linearly without regard to ASCII case.
 * Changes go through setValue, which holds at most one entry per name, so value() can stop at the
 * first match.
 */
#include "platform/net/URLRequest.h"

#include <algorithm>

#include "platform/net/HTTPURLResponse.h"

namespace platform::net {

void URLRequest::setValue(const std::optional<std::string>& value, std::string_view field) {
    auto it = std::find_if(headers_.begin(), headers_.end(),
                           [&](const auto& h) { return headerNamesEqual(h.first, field); });
    if (!value) {
        if (it != headers_.end()) headers_.erase(it);
    } else if (it != headers_.end()) {
        it->second = *value;
    } else {
        headers_.emplace_back(std::string(field), *value);
    }
}

// With "a" stored, adding "b" stores "a, b"; an absent field is simply created.
void URLRequest::addValue(const std::string& value, std::string_view field) {
    auto existing = this->value(field);
    setValue(existing ? *existing + ", " + value : value, field);
}

std::optional<std::string> URLRequest::value(std::string_view field) const {
    for (const auto& [name, v] : headers_) {
        if (headerNamesEqual(name, field)) return v;
    }
    return std::nullopt;
}

}  // namespace platform::net
