#include <functional>
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/util/IPAddressRange.h"

namespace {

using platform::network::IPAddress;

IPAddressRange range(const char* address, std::uint8_t prefix) {
    return IPAddressRange(*IPAddress::parse(address), prefix);
}

std::size_t hashOf(const IPAddressRange& r) {
    return std::hash<IPAddressRange>{}(r);
}

TEST(IPAddressRange, IdentityIsBytesAndPrefix) {
    EXPECT_EQ(range("192.0.2.0", 24), range("192.0.2.0", 24));
    EXPECT_EQ(hashOf(range("192.0.2.0", 24)), hashOf(range("192.0.2.0", 24)));
    EXPECT_NE(range("192.0.2.0", 24), range("192.0.2.0", 32));
    EXPECT_NE(range("192.0.2.0", 24), range("192.0.2.1", 24));
    // Different spellings of one IPv6 address are one range.
    EXPECT_EQ(range("2001:db8::", 32), range("2001:0db8:0:0::0", 32));
    // The interface of a scoped address is not part of the identity.
    EXPECT_EQ(range("fe80::1%eth0", 64), range("fe80::1", 64));
    EXPECT_EQ(hashOf(range("fe80::1%eth0", 64)), hashOf(range("fe80::1", 64)));
}

TEST(IPAddressRange, FamiliesNeverMeet) {
    // The IPv4-mapped form names the same host but has other bytes.
    EXPECT_NE(range("198.51.100.7", 32), range("::ffff:198.51.100.7", 32));
    EXPECT_NE(range("0.0.0.0", 0), range("::", 0));

    std::unordered_set<IPAddressRange> set{range("0.0.0.0", 0), range("::", 0),
                                           range("192.0.2.0", 24), range("192.0.2.0", 24)};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(range("::", 0)));
}

TEST(IPAddressRange, PrefixIsMutable) {
    auto r = range("203.0.113.0", 24);
    r.networkPrefixLength = 25;
    EXPECT_EQ(r, range("203.0.113.0", 25));
}

}  // namespace
