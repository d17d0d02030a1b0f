#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/process/Process.h"

namespace platform::process {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Process, ArgumentsArriveOneByOneWithoutAShell) {
    const std::string out = testing::TempDir() + "args-" + std::to_string(getpid());
    // Each argument on its own line: spaces, quotes and shell syntax must arrive untouched.
    Process p("/bin/sh", {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", out,
                          "-i", "a b", "$(touch /nonexistent)", "'q'", ""});
    p.launch();
    p.waitUntilExit();
    EXPECT_EQ(p.terminationStatus(), 0);
    EXPECT_EQ(readFile(out), "-i\na b\n$(touch /nonexistent)\n'q'\n\n");
}

TEST(Process, TerminationStatusCoversExitCodesAndSignals) {
    struct Case {
        const char* script;
        int status;
    };
    for (const auto& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -9 $$", 128 + 9}}) {
        Process p("/bin/sh", {"-c", c.script});
        p.launch();
        p.waitUntilExit();
        EXPECT_EQ(p.terminationStatus(), c.status) << c.script;
    }
}

TEST(Process, InheritsOrReplacesTheEnvironment) {
    const std::string out = testing::TempDir() + "env-" + std::to_string(getpid());
    setenv("BM_PROCESS_TEST_VALUE", "inherited", 1);
    Process inherit("/bin/sh", {"-c", "printf '%s' \"$BM_PROCESS_TEST_VALUE\" > \"$0\"", out});
    inherit.launch();
    inherit.waitUntilExit();
    EXPECT_EQ(readFile(out), "inherited");

    Process replaced("/bin/sh",
                     {"-c", "printf '%s' \"${BM_PROCESS_TEST_VALUE-unset}\" > \"$0\"", out});
    replaced.setEnvironment({{"PATH", "/bin:/usr/bin"}});
    replaced.launch();
    replaced.waitUntilExit();
    EXPECT_EQ(readFile(out), "unset");
}

TEST(Process, MissingProgramFailsToLaunch) {
    Process p("/nonexistent/program", {});
    EXPECT_THROW(p.launch(), ProcessError);
    EXPECT_THROW((void)p.terminationStatus(), ProcessError);
}

TEST(Process, ExecutablePathOfALiveAndAGoneProcess) {
    auto self = executablePath(getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->filename(), "platform_process_tests");
    Process p("/bin/true", {});
    p.launch();
    const pid_t pid = p.processIdentifier();
    p.waitUntilExit();
    EXPECT_EQ(executablePath(pid), std::nullopt);
}

}  // namespace
}  // namespace platform::process
