#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/network/IPAddress.h"

// An address with its network prefix length. Identity is the address's raw bytes and the prefix
// length: an IPv4 and an IPv6 range never compare equal, and a scoped address's interface is
// not part of it.
struct IPAddressRange {
    const platform::network::IPAddress address;
    std::uint8_t networkPrefixLength;

    IPAddressRange(platform::network::IPAddress address, std::uint8_t networkPrefixLength)
        : address(std::move(address)), networkPrefixLength(networkPrefixLength) {}

    friend bool operator==(const IPAddressRange& a, const IPAddressRange& b);
};

template <>
struct std::hash<IPAddressRange> {
    std::size_t operator()(const IPAddressRange& range) const;
};
