#include <gtest/gtest.h>

#include "core/util/FlagEmoji.h"

namespace {

TEST(FlagEmoji, RegionsAndTheWhiteFlag) {
    struct Case {
        const char* code;
        const char* flag;
    };
    const Case cases[] = {
        {"US", "\U0001F1FA\U0001F1F8"},
        {"CH", "\U0001F1E8\U0001F1ED"},
        // Listed by the platform although not a country of the older list.
        {"XK", "\U0001F1FD\U0001F1F0"},
        // Lower case, unknown and grouping codes are no ISO region.
        {"us", "\U0001F3F3\uFE0F"},
        {"XX", "\U0001F3F3\uFE0F"},
        {"EU", "\U0001F3F3\uFE0F"},
        {"", "\U0001F3F3\uFE0F"},
        {"USA", "\U0001F3F3\uFE0F"},
        // Numeric regions are listed and map scalar by scalar too.
        {"001", "\U0001F1D5\U0001F1D5\U0001F1D6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flagEmoji(c.code), c.flag) << c.code;
    }
}

}  // namespace
