/*
 * Checks that address text survives parsing and printing, and that malformed text or byte counts
 * give nothing. The accepted cases compare family, byte count and printed form, which may be
 * shorter than the input because printing normalises it.
 */
#include <gtest/gtest.h>

#include "platform/network/IPAddress.h"

namespace {

using platform::network::IPAddress;

TEST(IPAddress, ParsesAndPrintsBothFamilies) {
    struct Case {
        const char* text;
        IPAddress::Family family;
        std::size_t size;
        const char* printed;
    };
    const Case cases[] = {
        {"192.0.2.1", IPAddress::Family::v4, 4, "192.0.2.1"},
        {"2001:db8::1", IPAddress::Family::v6, 16, "2001:db8::1"},
        {"2001:0DB8:0:0:0:0:0:1", IPAddress::Family::v6, 16, "2001:db8::1"},
        {"::ffff:198.51.100.7", IPAddress::Family::v6, 16, "::ffff:198.51.100.7"},
        {"fe80::1%eth0", IPAddress::Family::v6, 16, "fe80::1%eth0"},
    };
    for (const auto& c : cases) {
        const auto address = IPAddress::parse(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->family(), c.family) << c.text;
        EXPECT_EQ(address->rawValue().size(), c.size) << c.text;
        EXPECT_EQ(address->description(), c.printed) << c.text;
    }
    const auto scoped = IPAddress::parse("fe80::1%eth0");
    EXPECT_EQ(scoped->interfaceName(), "eth0");
    // The zone must not leak into the bytes: the address with "%eth0" and the one without it hold
    // the same 16.
    EXPECT_EQ(scoped->rawValue(), IPAddress::parse("fe80::1")->rawValue());
}

TEST(IPAddress, RefusesWhatIsNoAddress) {
    for (const char* text : {"", "192.0.2", "192.0.2.256", "2001:db8:::1", "example.com",
                             "192.0.2.1%eth0", "fe80::1%", " 192.0.2.1"}) {
        EXPECT_FALSE(IPAddress::parse(text)) << text;
    }
    // The explicit length of 11 keeps the NUL and the "x" in the view; built from the bare
    // literal, it would end after 9 characters and parse.
    EXPECT_FALSE(IPAddress::parse(std::string_view("192.0.2.1\0x", 11)));
    EXPECT_FALSE(IPAddress::fromRawValue({1, 2, 3}));
    EXPECT_TRUE(IPAddress::fromRawValue({192, 0, 2, 1}));
}

}  // namespace
