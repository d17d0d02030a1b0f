/*
 * Exercises whole-file reading and atomic replacement in throwaway folders, looking at contents,
 * permission bits and the number of folder entries afterwards. Counting the entries is what
 * reveals a temporary file left by either a finished or a failed write.
 */
#include "platform/foundation/files/FileContents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::readWholeFile;
using platform::foundation::writeFileAtomically;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Drops the file type bits and keeps permissions, set-id and sticky bits: 0100600 for a
    // regular file becomes 0600.
    return info.st_mode & 07777;
}

TEST(FileContents, ReplacesWholeFilesWithTheModeAskedForOrTheOldOne) {
    bmtest::TemporaryDirectory dir{"bm-file-contents"};
    const fs::path file = dir / "status.json";
    writeFileAtomically(file, "first", 0600);
    EXPECT_EQ(readWholeFile(file), "first");
    EXPECT_EQ(modeOf(file), 0600u);

    ::chmod(file.c_str(), 0640);
    // No mode is passed, so the 0640 set just above must survive, not the 0600 of the first write.
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(readWholeFile(file), "second, longer");
    EXPECT_EQ(modeOf(file), 0640u) << "the replaced file's mode stays";
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileContents, FailuresThrowAndLeaveNothingBehind) {
    bmtest::TemporaryDirectory dir{"bm-file-contents"};
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "f", "x"), std::system_error);
    fs::create_directory(dir / "folder");
    // A folder cannot be replaced by a file.
    EXPECT_THROW(writeFileAtomically(dir / "folder", "x"), std::system_error);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // The one entry is the folder made above.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // Missing files and folders give an empty optional, while the empty file below gives an
    // engaged one holding "".
    EXPECT_FALSE(readWholeFile(dir / "missing"));
    EXPECT_FALSE(readWholeFile(dir / "folder"));
    bmtest::writeFile(dir / "empty", "");
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
}

}  // namespace
