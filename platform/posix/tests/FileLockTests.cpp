/*
 * Checks that a FileLock excludes others for exactly as long as it is held, within one process and
 * across a fork, and that failures name their cause. Most checks go through lockIsFree, which
 * tries to take the same lock without waiting.
 */
#include "platform/posix/FileLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::FileLock;

// A lock gained by this probe is released on return, so probing leaves a free lock free. A busy
// lock must come back without an error.
bool lockIsFree(const fs::path& lockFile) {
    std::error_code error;
    auto lock = FileLock::tryAcquire(lockFile, error);
    EXPECT_FALSE(error) << error.message();
    return lock.has_value();
}

TEST(FileLock, HeldUntilTheScopeIsLeftEvenByAnException) {
    bmtest::TemporaryDirectory dir{"bm-file-lock"};
    const fs::path lockFile = dir / "status.json.lock";
    {
        FileLock lock(lockFile);
        EXPECT_TRUE(lock.held());
        EXPECT_FALSE(lockIsFree(lockFile));
    }
    EXPECT_TRUE(lockIsFree(lockFile));

    try {
        FileLock lock(lockFile);
        throw std::runtime_error("body failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lockIsFree(lockFile));

    // The lock must outlive the lambda that took it and end only with unlock().
    FileLock moved = [&] { return FileLock(lockFile); }();
    EXPECT_FALSE(lockIsFree(lockFile)) << "a moved lock is still held";
    moved.unlock();
    EXPECT_FALSE(moved.held());
    EXPECT_TRUE(lockIsFree(lockFile));
    EXPECT_TRUE(fs::exists(lockFile)) << "the lock file stays for the next writer";
}

TEST(FileLock, ExcludesOtherProcesses) {
    bmtest::TemporaryDirectory dir{"bm-file-lock"};
    const fs::path lockFile = dir / "lock";
    FileLock lock(lockFile);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::error_code error;
        // The child has to open the file itself: the descriptor inherited through fork shares the
        // parent's lock and would not conflict. Its exit code is 0 when refused, 1 when it got the
        // lock and 2 on an error. _exit skips the destructors and exit handlers copied from the
        // parent.
        auto other = FileLock::tryAcquire(lockFile, error);
        ::_exit(other ? 1 : error ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child got the lock, or an error";
}

TEST(FileLock, ReportsWhyItCannotLock) {
    bmtest::TemporaryDirectory dir{"bm-file-lock"};
    // Opening creates a missing lock file but not a missing folder, hence ENOENT.
    const fs::path lockFile = dir / "missing" / "lock";
    std::error_code error;
    EXPECT_FALSE(FileLock::acquire(lockFile, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    try {
        FileLock lock(lockFile);
        ADD_FAILURE() << "locked a file in a missing folder";
    } catch (const std::system_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("cannot lock " + lockFile.string()),
                  std::string::npos)
            << failure.what();
    }
}

}  // namespace
