#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::network {

// An IPv4 or IPv6 address as the network framework holds it: its raw bytes in network order (4
// or 16), and the interface a scoped address names, which is not part of its bytes.
class IPAddress {
  public:
    enum class Family { v4, v6 };

    // Parsed with the C library's inet_pton; an IPv6 text may carry a zone ("fe80::1%eth0").
    // Nothing for any other text.
    static std::optional<IPAddress> parse(std::string_view text);
    // From raw bytes: 4 give IPv4, 16 give IPv6; nothing for any other length.
    static std::optional<IPAddress> fromRawValue(std::vector<std::uint8_t> bytes,
                                                 std::string interfaceName = {});

    Family family() const { return rawValue_.size() == 4 ? Family::v4 : Family::v6; }
    const std::vector<std::uint8_t>& rawValue() const { return rawValue_; }
    // The zone of a scoped address, empty when there is none.
    const std::string& interfaceName() const { return interfaceName_; }
    // inet_ntop's text, with "%zone" when the address has one.
    std::string description() const;

  private:
    IPAddress(std::vector<std::uint8_t> bytes, std::string interfaceName)
        : rawValue_(std::move(bytes)), interfaceName_(std::move(interfaceName)) {}

    std::vector<std::uint8_t> rawValue_;
    std::string interfaceName_;
};

}  // namespace platform::network
