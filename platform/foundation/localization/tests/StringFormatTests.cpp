/*
 * Compares the output of stringWithFormat with exact expected text for a table of formats, then
 * feeds it malformed, oversized and under-supplied formats and requires that it returns without
 * throwing. The checks at the end pin the exact text for a missing argument and for conversions
 * that are not carried out.
 */
#include <gtest/gtest.h>

#include "platform/foundation/localization/StringFormat.h"

namespace platform::foundation {
namespace {

TEST(StringFormat, MatchesThePlatformsConversions) {
    using Nil = FormatArgument::Nil;
    struct Case {
        std::string format;
        std::vector<FormatArgument> args;
        std::string expected;
    };
    // The integer rows pin how many bits a conversion sees: %d and %x use the low 32, so
    // 0x100000005 prints as 5, while %ld uses all 64 and prints 4294967301.
    const std::vector<Case> cases = {
        {"errVersionMismatch %@ %@",
         {"1.0.0-ta-ga", "1.2.0-tb-gb"},
         "errVersionMismatch 1.0.0-ta-ga 1.2.0-tb-gb"},
        {"%2$@ before %1$@", {"one", "two"}, "two before one"},
        {"%@ and %@", {Nil{}, 5}, "(null) and 5"},
        {"%02x", {5}, "05"},
        {"%02x", {255}, "ff"},
        {"%02x", {4096}, "1000"},
        {"%02X", {0xAB}, "AB"},
        {"%02x", {std::uint8_t{0xAB}}, "ab"},
        {"%x", {-1}, "ffffffff"},
        {"%lx", {std::int64_t{-1}}, "ffffffffffffffff"},
        {"%d", {std::int64_t{0x100000005}}, "5"},
        {"%ld", {std::int64_t{0x100000005}}, "4294967301"},
        {"%.2f%%", {12.345}, "12.35%"},
        {"%f", {1.5}, "1.500000"},
        {"[%5@|%-5@]", {"ab", "cd"}, "[   ab|cd   ]"},
        {"%s", {"text"}, "text"},
        {"100%%", {}, "100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringWithFormat(c.format, c.args), c.expected) << c.format;
}

TEST(StringFormat, HostileFormatsNeverCrash) {
    const std::vector<std::string> formats = {
        "%@ %@ %@", "%n",   "%9999999999d", "%.999999999f",  "%*d", "%1$@ %99$@",           "%",
        "%l",       "%hhn", "%0$@",         "%-2147483648d", "%%%", "%s%s%s%s%s%s%s%s%s%s",
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f);
        // One string is passed whatever the format asks for, so missing and mistyped arguments are
        // covered too.
        EXPECT_NO_THROW((void)stringWithFormat(f, {"x"}));
    }
    EXPECT_EQ(stringWithFormat("%@ %@", {"only"}), "only (null)");
    EXPECT_EQ(stringWithFormat("%n|%q", {}), "%n|%q");
    EXPECT_EQ(stringWithFormat("tail %", {}), "tail %");
}

}  // namespace
}  // namespace platform::foundation
