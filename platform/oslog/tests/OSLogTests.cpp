/*
 * Exercises the logging path from level filter to backend, using captures in memory and standard
 * error redirected to a file. The minimum level, the backend and descriptor 2 are shared by the
 * whole process, so tests that change them put them back before they end. The environment cases
 * need a fresh process instead, because the level is read from there once.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/oslog/LogCapture.h"
#include "platform/oslog/Logger.h"
#include "platform/oslog/NSLog.h"
#include "platform/oslog/StderrBackend.h"

namespace platform::oslog {
namespace {

// Restores the earlier minimum level on destruction, so one case's level does not carry over into
// the next.
class MinimumLevelGuard {
  public:
    explicit MinimumLevelGuard(OSLogType level) : saved_(minimumLevel()) { setMinimumLevel(level); }
    ~MinimumLevelGuard() { setMinimumLevel(saved_); }

  private:
    OSLogType saved_;
};

// Redirects standard error into a file for the guard's lifetime.
class StderrToFile {
  public:
    StderrToFile() {
        // Flushes first so that text buffered before the redirection does not end up in the file.
        std::fflush(stderr);
        // The process id keeps test processes running side by side from sharing a file.
        path_ = testing::TempDir() + "stderr-" + std::to_string(getpid()) + ".txt";
        saved_ = dup(STDERR_FILENO);
        FILE* f = std::fopen(path_.c_str(), "w");
        // After dup2, descriptor 2 refers to the open file by itself, so closing f does not end
        // the redirection.
        dup2(fileno(f), STDERR_FILENO);
        std::fclose(f);
    }
    ~StderrToFile() { restore(); }
    // Ends the redirection before reading, so whatever is printed after this call goes to the real
    // standard error.
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    // Runs from both text() and the destructor; setting saved_ to -1 makes the second call do
    // nothing, so a closed descriptor is not used again.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Logs one message per level, each named after its level, and compares what arrives with the
// expected list. With the minimum at error, the first three are dropped and "error" and "fault"
// remain, in the order logged.
TEST(OSLogLevels, OnlyLevelsAtOrAboveTheMinimumAreWritten) {
    struct Case {
        OSLogType minimum;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {OSLogType::debug, {"debug", "info", "default", "error", "fault"}},
        {OSLogType::info, {"info", "default", "error", "fault"}},
        {OSLogType::error, {"error", "fault"}},
        {OSLogType::fault, {"fault"}},
    };
    for (const auto& c : cases) {
        MinimumLevelGuard guard(c.minimum);
        LogCapture capture;
        Logger logger("demo", "Cat");
        for (auto type : {OSLogType::debug, OSLogType::info, OSLogType::default_, OSLogType::error,
                          OSLogType::fault})
            logger.log(type, std::string(name(type)));
        std::vector<std::string> got;
        for (auto& e : capture.entries()) {
            got.push_back(e.message);
            EXPECT_EQ(e.subsystem, "demo");
            EXPECT_EQ(e.category, "Cat");
            // Shows that the type was stored with its own message, since the message is the type's
            // name.
            EXPECT_EQ(std::string(name(e.type)), e.message);
        }
        EXPECT_EQ(got, c.written) << "minimum " << name(c.minimum);
    }
}

TEST(OSLogLevels, NamesRoundTripAndUnknownNamesAreRejected) {
    for (auto type : {OSLogType::debug, OSLogType::info, OSLogType::default_, OSLogType::error,
                      OSLogType::fault})
        EXPECT_EQ(logTypeFromName(name(type)), type);
    EXPECT_EQ(logTypeFromName("Info"), std::nullopt);
    EXPECT_EQ(logTypeFromName(""), std::nullopt);
}

// The level is read once per process, so each case runs in a process of its own.
TEST(OSLogLevelsDeathTest, AnUnknownLevelInTheEnvironmentGetsOneWarningAndInfo) {
    // The threadsafe style runs the test binary anew for each death statement, so a level already
    // read by an earlier test in this process does not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("BM_LOG_LEVEL", "loud", 1);
            const bool info = minimumLevel() == OSLogType::info;
            Logger("test", "t").debug("not written");
            std::exit(info && minimumLevel() == OSLogType::info ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "^[^\n]*: warning: BM_LOG_LEVEL=\"loud\" is not a log level \\(debug, info, default, "
        "error, fault\\); using info\n$");
    // A known name must be taken silently: "^$" demands empty standard error.
    EXPECT_EXIT(
        {
            ::setenv("BM_LOG_LEVEL", "error", 1);
            std::exit(minimumLevel() == OSLogType::error ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

// Two nested captures check that each ending hands logging back one step: "inner" reaches only the
// inner store, "outer" only the outer one, and at the end the very same backend object is
// installed again.
TEST(OSLogCapture, RestoresThePreviousBackend) {
    auto before = currentBackend();
    {
        LogCapture outer;
        {
            LogCapture inner;
            Logger("s", "c").error("inner");
            EXPECT_EQ(inner.entries().size(), 1u);
        }
        Logger("s", "c").error("outer");
        ASSERT_EQ(outer.entries().size(), 1u);
        EXPECT_EQ(outer.entries()[0].message, "outer");
    }
    EXPECT_EQ(currentBackend(), before);
}

// Eight threads log 200 entries each into one store, so 8 * 200 = 1600 must arrive; an append
// without the lock could lose some or corrupt the vector.
TEST(OSLogCapture, ConcurrentWritersLoseNothing) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            Logger logger("s", "c" + std::to_string(t));
            for (int i = 0; i < 200; ++i)
                logger.error("m");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(capture.entries().size(), 8u * 200u);
}

TEST(OSLogStderr, WritesOneLineWithSubsystemCategoryAndTheMessageVerbatim) {
    setBackend(std::make_shared<StderrBackend>());
    StderrToFile redirect;
    // The percent signs would be altered or read as conversions if the message were ever used as a
    // format.
    Logger("bmdemo", "Nwkbus").error("100% done %s %n");
    const std::string text = redirect.text();
    setBackend(nullptr);
    EXPECT_NE(text.find("<error> [bmdemo:Nwkbus] 100% done %s %n\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("[") + std::to_string(getpid()) + "]"), std::string::npos);
}

// A capture does not claim to print to standard error, so NSLog must deliver the message twice: to
// the redirected file and to the capture.
TEST(OSLogNSLog, GoesToStandardErrorAndTheSystemLog) {
    LogCapture capture;
    StderrToFile redirect;
    NSLog("calling activate()");
    const std::string text = redirect.text();
    EXPECT_NE(text.find(std::to_string(getpid()) + ":"), std::string::npos) << text;
    EXPECT_NE(text.find(" calling activate()\n"), std::string::npos) << text;
    auto entries = capture.withMessage("calling activate()");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "");
    EXPECT_EQ(entries[0].category, "");
    EXPECT_EQ(entries[0].type, OSLogType::default_);
}

TEST(OSLogNSLog, PrintsOnceWhenTheSystemLogIsStandardError) {
    setBackend(std::make_shared<StderrBackend>());
    StderrToFile redirect;
    NSLog("only once");
    const std::string text = redirect.text();
    // Restored before the ASSERT below, which would leave the test early and keep the stderr
    // backend installed.
    setBackend(nullptr);
    const auto first = text.find("only once");
    ASSERT_NE(first, std::string::npos);
    // Searching from one past the first hit finds a second copy, if there is one.
    EXPECT_EQ(text.find("only once", first + 1), std::string::npos) << text;
}

}  // namespace
}  // namespace platform::oslog
