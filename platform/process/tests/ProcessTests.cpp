/*
 * Runs real programs under /bin through Process and checks what reaches the child and what comes
 * back: arguments, environment, streams, exit status and signals. Most cases let a small shell
 * script write down what it saw, then compare that text exactly. The order is launch first, then a
 * wait or a successful hasExited, and only then terminationStatus, which needs a reaped child.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <signal.h>

#include "platform/process/Process.h"
#include "tests/support/TestSupport.h"

namespace platform::process {
namespace {

using bmtest::readFile;

// With sh -c, the first argument after the script becomes $0, so the output path travels there and
// "$@" starts at "-i".
TEST(Process, ArgumentsArriveOneByOneWithoutAShell) {
    const std::string out = testing::TempDir() + "args-" + std::to_string(getpid());
    // Each argument on its own line: spaces, quotes and shell syntax must arrive untouched.
    Process p("/bin/sh", {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", out,
                          "-i", "a b", "$(touch /nonexistent)", "'q'", ""});
    p.launch();
    p.waitUntilExit();
    EXPECT_EQ(p.terminationStatus(), 0);
    // The last argument is empty and still prints its own newline, hence the two newlines at the
    // end.
    EXPECT_EQ(readFile(out), "-i\na b\n$(touch /nonexistent)\n'q'\n\n");
}

TEST(Process, TerminationStatusCoversExitCodesAndSignals) {
    struct Case {
        const char* script;
        int status;
    };
    // $$ is the shell's own pid, so the direct child dies by signal 9 and the status is 128 + 9 =
    // 137.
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

    // ${NAME-unset} falls back only when the variable is missing, not when it is empty, so "unset"
    // proves that setEnvironment replaced the inherited variables instead of adding to them.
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
    // A failed launch leaves no reaped child, so there is no status to report and asking for one
    // throws as well.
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
    // Once the wait has reaped the child, its /proc entry is gone.
    EXPECT_EQ(executablePath(pid), std::nullopt);
}

TEST(Process, RedirectsStreamsToFilesAndPipes) {
    bmtest::TemporaryDirectory dir("bm-process");
    Process toFile("/bin/sh", {"-c", "echo out; echo err >&2"});
    toFile.setStandardOutput(StandardStream::file(dir / "both.txt"));
    // Both streams share one destination, so the file holds the two lines in the order the script
    // wrote them.
    toFile.setStandardError(StandardStream::output());
    toFile.launch();
    toFile.waitUntilExit();
    EXPECT_EQ(readFile(dir / "both.txt"), "out\nerr\n");

    Process echo("/bin/cat", {});
    echo.setStandardInput(StandardStream::pipe());
    echo.setStandardOutput(StandardStream::pipe());
    echo.launch();
    ASSERT_EQ(::write(echo.standardInput(), "one\ntwo", 7), 7);
    // cat ends only at the end of its input, so waitUntilExit below would block forever if this
    // end stayed open.
    echo.closeStandardInput();
    EXPECT_EQ(echo.readStandardOutputLine(), "one");
    // The input ended without a newline; the unfinished last line still counts as a line, and only
    // the next read returns nullopt.
    EXPECT_EQ(echo.readStandardOutputLine(), "two");
    EXPECT_EQ(echo.readStandardOutputLine(), std::nullopt);
    echo.waitUntilExit();
    EXPECT_EQ(echo.terminationStatus(), 0);
}

TEST(Process, RunToCompletionCollectsBothStreamsAndTheStatus) {
    const auto result = runToCompletion(
        "/bin/sh", {"-c", "printf '%s' \"$BM_PROCESS_EXTRA\"; printf 'e' >&2; exit 4"},
        {{"BM_PROCESS_EXTRA", "added"}});
    EXPECT_EQ(result.standardOutput, "added");
    EXPECT_EQ(result.standardError, "e");
    EXPECT_EQ(result.terminationStatus, 4);
    // A program that cannot start throws; it does not come back as a result with status -1.
    EXPECT_THROW(runToCompletion("/nonexistent/program"), ProcessError);
}

TEST(Process, SignalsAndReapsWithoutBlocking) {
    Process sleeper("/bin/sleep", {"60"});
    sleeper.launch();
    EXPECT_TRUE(sleeper.isRunning());
    sleeper.sendSignal(SIGTERM);
    // The hasExited call that returns true has also reaped the child, so the status can be read
    // without waitUntilExit.
    EXPECT_TRUE(bmtest::waitFor([&] { return sleeper.hasExited(); }));
    EXPECT_EQ(sleeper.terminationStatus(), 128 + SIGTERM);
}

}  // namespace
}  // namespace platform::process
