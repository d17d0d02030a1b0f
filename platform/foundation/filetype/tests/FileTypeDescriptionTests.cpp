/*
 * Runs the two file type lookups against real files in a temporary directory. One test gives each
 * known kind a type and a description to match, the other covers content without a known type and
 * a path that does not exist.
 */
#include "platform/foundation/filetype/FileTypeDescription.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace pf = platform::foundation;

namespace {

// The signature and header chunk of a 1 × 1 PNG: enough for shared-mime-info's magic.
const std::string pngBytes(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);

TEST(FileTypeDescriptionTest, DescribesRealFiles) {
    bmtest::TemporaryDirectory dir("bm-filetype");
    bmtest::writeFile(dir / "picture.png", pngBytes);
    bmtest::writeFile(dir / "picture-without-name", pngBytes);  // found by its content
    bmtest::writeFile(dir / "notes.txt", "hello\n");
    bmtest::writeFile(dir / "blob", std::string("\x01\x02\x03\xfe\x00\xff", 6));
    std::filesystem::create_directory(dir / "folder.d");

    // The descriptions are shared-mime-info's English texts, so these rows need its database
    // installed and a locale that does not translate them.
    const struct {
        const char* name;
        const char* type;
        const char* description;
    } cases[] = {
        {"picture.png", "image/png", "PNG image"},
        {"picture-without-name", "image/png", "PNG image"},
        {"notes.txt", "text/plain", "plain text document"},
        {"folder.d", "inode/directory", "folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::guessedContentType(dir / c.name), c.type) << c.name;
        EXPECT_EQ(pf::localizedTypeDescription(dir / c.name), c.description) << c.name;
    }
}

TEST(FileTypeDescriptionTest, UnknownAndMissingFiles) {
    bmtest::TemporaryDirectory dir("bm-filetype");
    // The length of 6 is passed because the fifth byte is NUL, where a plain literal would end
    // after four bytes.
    bmtest::writeFile(dir / "blob", std::string("\x01\x02\x03\xfe\x00\xff", 6));
    EXPECT_EQ(pf::guessedContentType(dir / "blob"), std::nullopt);
    EXPECT_EQ(pf::localizedTypeDescription(dir / "blob"), "(Unknown Type)");
    // The .png name alone is not enough: the file query fails on a missing file before any guess
    // is used.
    EXPECT_EQ(pf::localizedTypeDescription(dir / "gone.png"), "(Unknown Type)");
    EXPECT_EQ(pf::guessedContentType(dir / "gone.png"), std::nullopt);
}

}  // namespace
