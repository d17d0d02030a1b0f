#include "platform/foundation/formatters/ByteCountFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pf = platform::foundation;
using pf::ByteCountFormatter;

namespace {

TEST(ByteCountFormatterTest, DefaultFileStyle) {
    // Rows sit on both sides of the unit limits, such as 999 and 1000. The int64 minimum has no
    // positive counterpart in 64 bits; it works because the magnitude is taken as a double, about
    // 9.22e18.
    const struct {
        std::int64_t bytes;
        const char* expected;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {-1, "-1 byte"},
        {2, "2 bytes"},
        {12, "12 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1023, "1 KB"},
        {1500, "2 KB"},
        {2500, "2 KB"},  // half-even
        {11999, "12 KB"},
        {900000, "900 KB"},
        {999999, "1,000 KB"},
        {1000000, "1 MB"},
        {1234567, "1.2 MB"},
        {1250000, "1.2 MB"},  // half-even
        {12345678, "12.3 MB"},
        {123456789, "123.5 MB"},
        {999900000, "999.9 MB"},
        {1234567898, "1.23 GB"},
        {1500000000, "1.5 GB"},
        {12345678987, "12.35 GB"},
        {-1500, "-2 KB"},
        {-1234567, "-1.2 MB"},
        {1234567890123, "1.23 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    const ByteCountFormatter formatter;
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.string(c.bytes), c.expected) << c.bytes;
    }
}

TEST(ByteCountFormatterTest, MemoryStyleCountsIn1024) {
    EXPECT_EQ(ByteCountFormatter::string(1023, ByteCountFormatter::CountStyle::memory),
              "1,023 bytes");
    EXPECT_EQ(ByteCountFormatter::string(1024, ByteCountFormatter::CountStyle::memory), "1 KB");
    // 1572864 is 1.5 times 1024 * 1024.
    EXPECT_EQ(ByteCountFormatter::string(1572864, ByteCountFormatter::CountStyle::binary),
              "1.5 MB");
    EXPECT_EQ(ByteCountFormatter::string(1000000, ByteCountFormatter::CountStyle::decimal), "1 MB");
}

TEST(ByteCountFormatterTest, Settings) {
    ByteCountFormatter f;
    f.allowsNonnumericFormatting = false;
    EXPECT_EQ(f.string(0), "0 bytes");

    // Starting from a fresh formatter keeps the previous setting out of the next check.
    f = ByteCountFormatter();
    f.allowedUnits = ByteCountFormatter::useMB;
    // 1234 / 1000000 is 0.001234, which rounds to 0 at one fraction digit; the next count stays in
    // MB because GB is not allowed.
    EXPECT_EQ(f.string(1234), "0 MB");
    EXPECT_EQ(f.string(1234567890), "1,234.6 MB");

    f = ByteCountFormatter();
    f.allowedUnits = ByteCountFormatter::useBytes;
    EXPECT_EQ(f.string(1234567), "1,234,567 bytes");
    // "Zero KB" needs KB to be allowed, so the smallest allowed unit is named instead.
    EXPECT_EQ(f.string(0), "Zero bytes");

    f = ByteCountFormatter();
    f.includesActualByteCount = true;
    EXPECT_EQ(f.string(1234567), "1.2 MB (1,234,567 bytes)");
    EXPECT_EQ(f.string(12), "12 bytes");

    f = ByteCountFormatter();
    f.zeroPadsFractionDigits = true;
    EXPECT_EQ(f.string(1000000000), "1.00 GB");
    // Padding fills only the digits a unit has: two for GB, none for KB, where 1.5 rounds to 2.
    EXPECT_EQ(f.string(1500), "2 KB");

    f = ByteCountFormatter();
    f.includesUnit = false;
    EXPECT_EQ(f.string(1234567), "1.2");
    f = ByteCountFormatter();
    f.includesCount = false;
    EXPECT_EQ(f.string(1234567), "MB");
    // The label still follows the count when the count is hidden, and no space is left before it.
    EXPECT_EQ(f.string(1), "byte");
}

}  // namespace
