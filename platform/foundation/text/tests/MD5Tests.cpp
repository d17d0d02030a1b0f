#include "platform/foundation/text/MD5.h"

#include <gtest/gtest.h>

#include <string>

namespace pf = platform::foundation;

namespace {

// The test suite of RFC 1321, plus bytes that are not text.
TEST(MD5Test, KnownVectors) {
    const struct {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::md5Hex(c.input), c.hex) << c.input;
    }
}

TEST(MD5Test, UTF8TextHashesItsBytesUnnormalised) {
    // Precomposed and decomposed "é" are different byte sequences, so different names.
    EXPECT_EQ(pf::md5Hex("\xc3\xa9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
    EXPECT_EQ(pf::md5Hex("e\xcc\x81"), "5526861fbb1e71a1bda6ac364310a807");
}

}  // namespace
