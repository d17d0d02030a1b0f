/*
 * Checks the conversions and the readable text, including the rounding just below each unit
 * boundary and the decimal point under a comma locale.
 */
#include <clocale>
#include <cstdint>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "core/util/ByteUnits.h"

namespace {

TEST(ByteUnits, ReadableUnitAtEveryBoundary) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Pairs the last count of each unit with the first of the next. Gigabytes are the largest
    // unit, so 5 * 1024^4 bytes read "5120.00 GB"; the LL suffix keeps that product from
    // overflowing int.
    const Case cases[] = {
        {-5, "-5 bytes"},           {0, "0 bytes"},
        {1023, "1023 bytes"},       {1024, "1.00 KB"},
        {1536, "1.50 KB"},          {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},       {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},    {5LL * 1024 * 1024 * 1024 * 1024, "5120.00 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getReadableUnit(c.bytes), c.text) << c.bytes;
    }
}

// The C++ streams' global locale with a decimal comma, which this machine always has; the C
// library's as well where a comma locale is installed.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ByteUnits, DecimalPointWhateverTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    const std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) break;
    }
    // The new locale owns the facet and deletes it, so there is no delete here.
    const std::locale savedGlobal =
        std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    EXPECT_EQ(getReadableUnit(1536), "1.50 KB");
    std::locale::global(savedGlobal);
    // Comes last because restoring a named C++ global locale also sets the C library's locale.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(ByteUnits, BinaryUnits) {
    EXPECT_DOUBLE_EQ(kilobytes(1536), 1.5);
    EXPECT_DOUBLE_EQ(megabytes(3 * 1024 * 1024), 3.0);
    EXPECT_DOUBLE_EQ(gigabytes(1024LL * 1024 * 1024 / 4), 0.25);
}

}  // namespace
