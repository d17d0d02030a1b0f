/*
 * Exercises readFile and writeFileAtomically on real files, each test in a temporary folder of its
 * own. The write tests check content, permission bits and the number of folder entries, since a
 * forgotten temporary file would show up as one entry too many. The read test runs a table of
 * files and limits through readFile and compares the bytes or the reported reason.
 */
#include "platform/posix/FileContents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::readFile;
using platform::posix::writeFileAtomically;

// The mask drops the file type and keeps the permission, set-id and sticky bits, so results
// compare directly with values such as 0600.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(FileContents, ReplacesWholeFilesWithTheModeAskedForOrTheOldOne) {
    bmtest::TemporaryDirectory dir{"bm-file-contents"};
    const fs::path file = dir / "status.json";
    writeFileAtomically(file, "first", 0600);
    EXPECT_EQ(*readFile(file, 100), "first");
    EXPECT_EQ(modeOf(file), 0600u);

    ::chmod(file.c_str(), 0640);
    // No mode is given, so 0640 has to come from the file being replaced. It differs both from the
    // 0600 of the first write and from the 0644 a new file gets under the common umask 022.
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(*readFile(file, 100), "second, longer");
    EXPECT_EQ(modeOf(file), 0640u) << "the replaced file's mode stays";
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileContents, FailedWritesThrowAndLeaveNothingBehind) {
    bmtest::TemporaryDirectory dir{"bm-file-contents"};
    // The temporary file belongs beside the target, so a missing parent folder already stops the
    // write.
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "f", "x"), std::system_error);
    fs::create_directory(dir / "folder");
    // A folder cannot be replaced by a file.
    EXPECT_THROW(writeFileAtomically(dir / "folder", "x"), std::system_error);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // The one entry is the folder made above; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileContents, AFillThatThrowsLeavesTheOldFile) {
    bmtest::TemporaryDirectory dir{"bm-file-contents"};
    const fs::path file = dir / "program";
    writeFileAtomically(file, "old", 0755);
    // The fill fails after some bytes are written, so the test covers a half-filled temporary
    // file, not just an empty one.
    EXPECT_THROW(writeFileAtomically(file,
                                     [](int fd, const fs::path& temp) {
                                         platform::posix::writeAll(fd, std::string_view("half"),
                                                                   temp);
                                         throw std::runtime_error("source vanished");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(*readFile(file, 100), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // Several writes to the one descriptor follow each other, giving "new in chunks". The 0755 of
    // the first write must outlast both the failed and the successful replacement.
    writeFileAtomically(file, [](int fd, const fs::path& temp) {
        for (const char* chunk : {"new ", "in ", "chunks"})
            platform::posix::writeAll(fd, std::string_view(chunk), temp);
    });
    EXPECT_EQ(*readFile(file, 100), "new in chunks");
    EXPECT_EQ(modeOf(file), 0755u);
}

TEST(FileContents, ReadsSayWhyTheyFailed) {
    bmtest::TemporaryDirectory dir{"bm-file-contents"};
    fs::create_directory(dir / "folder");
    bmtest::writeFile(dir / "empty", "");
    bmtest::writeFile(dir / "ten", "0123456789");

    struct Case {
        const char* name;
        std::size_t limit;
        std::optional<std::string> bytes;
        std::errc error;
        const char* reason;
    };
    // The limit is inclusive: ten bytes pass with limit 10 and fail with 9, and an empty file
    // passes even with 0.
    const Case cases[] = {
        {"empty", 0, "", {}, ""},
        {"ten", 10, "0123456789", {}, ""},
        {"ten", 9, std::nullopt, std::errc::file_too_large, "larger than 9 bytes"},
        {"missing", 10, std::nullopt, std::errc::no_such_file_or_directory, "No such file"},
        {"folder", 10, std::nullopt, std::errc::is_a_directory, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        auto result = readFile(dir / c.name, c.limit);
        // An assertion rather than an expectation, because dereferencing the result below is valid
        // only when it holds bytes.
        ASSERT_EQ(result.ok(), c.bytes.has_value()) << result.message();
        if (c.bytes) {
            EXPECT_EQ(*result, *c.bytes);
            continue;
        }
        // Comparing two error_codes needs the same category as well as the same value, so the
        // error must be in the generic category.
        EXPECT_EQ(result.error(), std::make_error_code(c.error));
        EXPECT_EQ(result.missing(), c.error == std::errc::no_such_file_or_directory);
        EXPECT_NE(result.message().find("cannot read " + (dir / c.name).string() + ": "),
                  std::string::npos)
            << result.message();
        EXPECT_NE(result.message().find(c.reason), std::string::npos) << result.message();
    }
}

}  // namespace
