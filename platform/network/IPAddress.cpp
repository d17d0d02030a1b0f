/*
 * Turns address text or raw bytes into a value of 4 or 16 bytes plus an optional zone, and back
 * into text. Both factories return nullopt for any other length, so description() can pick the
 * address family from the byte count alone. Neither factory lets an IPv4 address carry a zone.
 */
#include "platform/network/IPAddress.h"

#include <arpa/inet.h>

#include <array>

namespace platform::network {

std::optional<IPAddress> IPAddress::parse(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::string address(text);
    std::string zone;
    if (const auto percent = address.find('%'); percent != std::string::npos) {
        zone = address.substr(percent + 1);
        address.resize(percent);
        if (zone.empty()) return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    if (zone.empty() && inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
        return IPAddress({bytes.begin(), bytes.begin() + 4}, {});
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
        return IPAddress({bytes.begin(), bytes.end()}, std::move(zone));
    }
    return std::nullopt;
}

std::optional<IPAddress> IPAddress::fromRawValue(std::vector<std::uint8_t> bytes,
                                                 std::string interfaceName) {
    if (bytes.size() == 4 && interfaceName.empty()) return IPAddress(std::move(bytes), {});
    if (bytes.size() == 16) return IPAddress(std::move(bytes), std::move(interfaceName));
    return std::nullopt;
}

std::string IPAddress::description() const {
    char text[INET6_ADDRSTRLEN] = {};
    const int family = rawValue_.size() == 4 ? AF_INET : AF_INET6;
    if (inet_ntop(family, rawValue_.data(), text, sizeof text) == nullptr) return {};
    std::string out(text);
    if (!interfaceName_.empty()) out += "%" + interfaceName_;
    return out;
}

}  // namespace platform::network
