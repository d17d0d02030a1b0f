#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/util/EmojiImage.h"
#include "tests/support/TestSupport.h"

namespace {

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::vector<std::uint8_t>& png) {
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | std::uint32_t(png[at + 3]);
    };
    return {be32(16), be32(20)};
}

class EmojiImageTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("BM_TMPDIR", folder.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("BM_TMPDIR"); }
    bmtest::TemporaryDirectory folder{"bm-emoji"};
};

TEST_F(EmojiImageTest, RendersOncePerKeyWhateverTheSize) {
    const auto first = emojiImage("\U0001F1E8\U0001F1ED", 32, "flag-ch.png");
    ASSERT_TRUE(first);
    ASSERT_GT(first->size(), 24u);
    EXPECT_EQ(std::string(first->begin() + 1, first->begin() + 4), "PNG");
    const auto [width, height] = pngSize(*first);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    // The file under the key holds the same bytes.
    EXPECT_EQ(bmtest::readFile(folder / "flag-ch.png"), std::string(first->begin(), first->end()));

    // Another text and size under the same key: the first image again.
    const auto second = emojiImage("\U0001F600", 96, "flag-ch.png");
    EXPECT_EQ(second, first);

    // A new key renders anew, and a bigger font gives a bigger image.
    const auto big = emojiImage("\U0001F1E8\U0001F1ED", 96, "flag-ch-96.png");
    ASSERT_TRUE(big);
    EXPECT_GT(pngSize(*big).first, width);
}

TEST_F(EmojiImageTest, AnUnwritableCacheStillAnswersAndOddKeysAreNotCached) {
    // BM_TMPDIR below a regular file: nothing can be written there, even by root.
    bmtest::writeFile(folder / "file", "x");
    ::setenv("BM_TMPDIR", (folder / "file" / "tmp").c_str(), 1);
    EXPECT_TRUE(emojiImage("\U0001F600", 20, "smile.png"));

    ::setenv("BM_TMPDIR", folder.path().c_str(), 1);
    for (const char* key : {"", ".", "..", "../escape.png", "a/b.png"}) {
        EXPECT_TRUE(emojiImage("\U0001F600", 20, key)) << key;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));
}

}  // namespace
