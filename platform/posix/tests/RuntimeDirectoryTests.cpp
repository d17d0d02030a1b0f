/*
 * Runs the runtime folder rule through a table of situations, with a temporary folder in place of
 * /tmp. Each row prepares the fallback path, then asks for the location and for the private
 * folder, and expects either a path or a refusal with a given text. Rows that are accepted also
 * check whether the fallback was created, and with which mode.
 */
#include "platform/posix/RuntimeDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::privateRuntimeDirectory;
using platform::posix::RuntimeDirectoryError;
using platform::posix::runtimeDirectoryLocation;

// lstat reports on the entry itself, so a link could not pass off its target's mode as its own.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// One row per situation the rule must tell apart. `prepare` sets up the /tmp stand-in; the
// fallback folder is tmp/brindlemesh-<uid> for the uid the row asks with.
TEST(RuntimeDirectory, OneRuleForThePerUserFolder) {
    const uid_t me = ::getuid();
    // Changing a folder's owner needs privileges, so the test changes the uid it asks with
    // instead.
    const uid_t someoneElse = me + 1000;
    // A row with a refusal text expects an exception holding that text; with nullptr, the call
    // must succeed and give the expected path.
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        uid_t uid;
        std::function<void(const fs::path& tmp, const fs::path& fallback)> prepare;
        // Relative to the /tmp stand-in, or absolute; empty when refused.
        std::string expected;
        const char* refusal;
    };
    const auto nothing = [](const fs::path&, const fs::path&) {};
    const Case cases[] = {
        {"absolute XDG_RUNTIME_DIR", "/run/user/4242", me, nothing, "/run/user/4242/brindlemesh",
         nullptr},
        {"relative XDG_RUNTIME_DIR", "run/user", me, nothing, "brindlemesh-" + std::to_string(me),
         nullptr},
        {"empty XDG_RUNTIME_DIR", "", me, nothing, "brindlemesh-" + std::to_string(me), nullptr},
        {"absent XDG_RUNTIME_DIR", std::nullopt, me, nothing, "brindlemesh-" + std::to_string(me),
         nullptr},
        {"fallback already there and private", std::nullopt, me,
         [](const fs::path&, const fs::path& fallback) {
             // The mode given to a new folder is cut by the umask, so chmod sets the exact bits
             // wanted; the rows below do the same.
             fs::create_directory(fallback);
             ::chmod(fallback.c_str(), 0700);
         },
         "brindlemesh-" + std::to_string(me), nullptr},
        {"symbolic link", std::nullopt, me,
         [](const fs::path& tmp, const fs::path& fallback) {
             // The link's target is itself a private folder of the right owner, so only the link
             // check can refuse this row.
             fs::create_directory(tmp / "elsewhere");
             ::chmod((tmp / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(tmp / "elsewhere", fallback);
         },
         "", "is a symbolic link"},
        {"not a folder", std::nullopt, me,
         [](const fs::path&, const fs::path& fallback) { bmtest::writeFile(fallback, ""); }, "",
         "is not a directory"},
        // Made by this process, so owned by `me`, while the rule asks for someone else.
        {"wrong owner", std::nullopt, someoneElse,
         [](const fs::path&, const fs::path& fallback) {
             // The mode is private, which leaves the owner as the only ground for refusal.
             fs::create_directory(fallback);
             ::chmod(fallback.c_str(), 0700);
         },
         "", "belongs to another user"},
        {"wrong mode", std::nullopt, me,
         [](const fs::path&, const fs::path& fallback) {
             // 0755 & 077 is 055: others may read and enter, but not write, and that is already
             // too much.
             fs::create_directory(fallback);
             ::chmod(fallback.c_str(), 0755);
         },
         "", "is open to other users (mode 0755)"},
        {"group may write", std::nullopt, me,
         [](const fs::path&, const fs::path& fallback) {
             // 0770 & 077 is 070, so access for the group alone is enough to refuse.
             fs::create_directory(fallback);
             ::chmod(fallback.c_str(), 0770);
         },
         "", "is open to other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmtest::TemporaryDirectory tmp{"bm-runtime-dir"};
        // Built from the row's uid, not the real one, so the wrong owner row prepares the very
        // path the rule will inspect.
        const fs::path fallback = tmp / ("brindlemesh-" + std::to_string(c.uid));
        c.prepare(tmp.path(), fallback);
        if (c.refusal) {
            // The location is the same path that is refused below, since computing it touches
            // nothing on disk.
            EXPECT_EQ(runtimeDirectoryLocation(c.xdg, tmp.path(), c.uid), fallback)
                << "looking never refuses";
            try {
                const fs::path got = privateRuntimeDirectory(c.xdg, tmp.path(), c.uid);
                ADD_FAILURE() << "accepted " << got;
            } catch (const RuntimeDirectoryError& error) {
                EXPECT_NE(std::string(error.what()).find(fallback.string()), std::string::npos)
                    << error.what();
                EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos)
                    << error.what();
            }
            continue;
        }
        // Only accepted rows get here, and their expected path is not empty, so front() is valid.
        const fs::path expected =
            c.expected.front() == '/' ? fs::path(c.expected) : tmp.path() / c.expected;
        EXPECT_EQ(runtimeDirectoryLocation(c.xdg, tmp.path(), c.uid), expected);
        EXPECT_EQ(privateRuntimeDirectory(c.xdg, tmp.path(), c.uid), expected);
        if (expected.parent_path() == tmp.path()) {
            EXPECT_TRUE(fs::is_directory(expected));
            EXPECT_EQ(modeOf(expected), 0700u);
        } else {
            EXPECT_FALSE(fs::exists(fallback)) << "no fallback made when XDG_RUNTIME_DIR serves";
        }
    }
}

}  // namespace
