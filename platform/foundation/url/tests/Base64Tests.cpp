/*
 * Checks base64 encoding and decoding with known pairs, with every byte value, and with malformed
 * text that the decoder must refuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/url/Base64.h"

namespace {

using platform::foundation::base64Decoded;
using platform::foundation::base64Encoded;

TEST(Base64, RoundTripsTheRFCVectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"self:tok+/en", "c2VsZjp0b2srL2Vu"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encoded(plain), encoded) << plain;
        auto back = base64Decoded(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(std::string(back->begin(), back->end()), plain);
    }
}

TEST(Base64, EncodesEveryByteValueAndUsesThePlusSlashAlphabet) {
    std::vector<std::uint8_t> all;
    // The counter is an int because an 8-bit one would wrap before reaching 256.
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    const std::string text = base64Encoded(all);
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(base64Decoded(text), all);
    // These bytes give the six-bit groups 62, 63 and 60, hence "+", "/" and "8", with one "=" to
    // fill the last quartet.
    EXPECT_EQ(base64Encoded(std::vector<std::uint8_t>{0xfb, 0xff}), "+/8=");
}

TEST(Base64, RejectsWhatIsNotStrictBase64) {
    // The list covers missing or misplaced padding, blanks and line breaks, the "-" and "_" of the
    // URL-safe alphabet, and data after the padding.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", " Zm9v", "Zm9v YmFy", "Zm-v", "Zm_v",
                            "Zg==Zg==", "Z=g=", "Zm9vY", "====", "Zm8=A"}) {
        EXPECT_FALSE(base64Decoded(bad)) << bad;
    }
}

}  // namespace
