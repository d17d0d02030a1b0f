#include "core/util/IPAddressRange.h"

#include <string_view>

bool operator==(const IPAddressRange& a, const IPAddressRange& b) {
    return a.address.rawValue() == b.address.rawValue() &&
           a.networkPrefixLength == b.networkPrefixLength;
}

std::size_t std::hash<IPAddressRange>::operator()(const IPAddressRange& range) const {
    // The raw bytes, then the prefix length, as one byte string.
    std::string bytes(range.address.rawValue().begin(), range.address.rawValue().end());
    bytes.push_back(static_cast<char>(range.networkPrefixLength));
    return std::hash<std::string_view>{}(bytes);
}
