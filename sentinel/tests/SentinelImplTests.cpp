#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/oslog/LogCapture.h"
#include "sentinel/SentinelImpl.h"

namespace {

using platform::oslog::LogCapture;
using platform::oslog::OSLogType;

// Points the restart program at a recorder and reads back what each run received.
class RestartRecorder {
  public:
    explicit RestartRecorder(int exitStatus = 0) {
        file_ = std::filesystem::path(testing::TempDir()) /
                ("restart-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove(file_);
        const char* recorder = std::getenv("BM_RECORD_ARGS");
        setenv("BM_SUDO_PATH", recorder ? recorder : "/nonexistent", 1);
        setenv("BM_RECORD_FILE", file_.c_str(), 1);
        setenv("BM_RECORD_EXIT", std::to_string(exitStatus).c_str(), 1);
    }
    ~RestartRecorder() { unsetenv("BM_SUDO_PATH"); }

    // One entry per run, each the list of its arguments.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> all;
        std::ifstream in(file_);
        std::vector<std::string> current;
        for (std::string line; std::getline(in, line);) {
            if (line == "--") {
                all.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return all;
    }

  private:
    static inline int counter_ = 0;
    std::filesystem::path file_;
};

struct Logged {
    OSLogType type;
    std::string message;
    friend bool operator==(const Logged&, const Logged&) = default;
    friend void PrintTo(const Logged& l, std::ostream* os) {
        *os << "<" << platform::oslog::name(l.type) << "> " << l.message;
    }
};

std::vector<Logged> sentinelLines(const LogCapture& capture) {
    std::vector<Logged> lines;
    for (const auto& e : capture.entries()) {
        EXPECT_EQ(e.category, "Sentinel");
        lines.push_back({e.type, e.message});
    }
    return lines;
}

TEST(SentinelImpl, RestartChecksInOrderAndLogsWhatStoppedIt) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<std::string> path;
        std::optional<std::string> user;
        Logged line;
    };
    const std::vector<Case> cases = {
        {"never configured",
         false,
         std::nullopt,
         std::nullopt,
         {OSLogType::info, "Autorestart is disabled, not restarting Brindlemesh"}},
        {"disabled with values",
         false,
         "/Applications/Brindlemesh.app",
         "alice",
         {OSLogType::info, "Autorestart is disabled, not restarting Brindlemesh"}},
        {"no path",
         true,
         std::nullopt,
         "alice",
         {OSLogType::error, "App bundle path was invalid: nil"}},
        {"empty path",
         true,
         "",
         "alice",
         {OSLogType::error, "App bundle path was invalid: Optional(\"\")"}},
        {"no user",
         true,
         "/Applications/Brindlemesh.app",
         std::nullopt,
         {OSLogType::error, "User name was invalid: nil"}},
        {"empty user",
         true,
         "/Applications/Brindlemesh.app",
         "",
         {OSLogType::error, "User name was invalid: Optional(\"\")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartRecorder recorder;
        LogCapture capture;
        SentinelImpl impl;
        impl.autoRestartEnabled = c.enabled;
        impl.appBundlePath = c.path;
        impl.userName = c.user;
        impl.restartGUI();
        EXPECT_EQ(sentinelLines(capture), std::vector<Logged>{c.line});
        EXPECT_TRUE(recorder.runs().empty());
        EXPECT_EQ(impl.c, 0);
    }
}

TEST(SentinelImpl, RestartRunsTheCommandWithSeparateArgumentsAndReportsItsStatus) {
    for (int status : {0, 1}) {
        SCOPED_TRACE(status);
        RestartRecorder recorder(status);
        LogCapture capture;
        SentinelImpl impl;
        impl.setAutoRestartEnabled(true, "/opt/My Apps/Brindlemesh.app", "bob smith", nullptr);
        capture.clear();
        impl.restartGUI();
        const std::vector<std::vector<std::string>> expected = {
            {"-i", "-u", "bob smith", "open", "-a", "/opt/My Apps/Brindlemesh.app"}};
        EXPECT_EQ(recorder.runs(), expected);
        const Logged line =
            status == 0 ? Logged{OSLogType::info, "GUI restart issued successfully"}
                        : Logged{OSLogType::error,
                                 "Failed to restart Brindlemesh: terminationStatus was != 0"};
        EXPECT_EQ(sentinelLines(capture), std::vector<Logged>{line});
        EXPECT_EQ(impl.c, 1);
    }
}

TEST(SentinelImpl, AMissingRestartProgramCountsAsAFailedAttempt) {
    RestartRecorder recorder;
    setenv("BM_SUDO_PATH", "/nonexistent/sudo", 1);
    LogCapture capture;
    SentinelImpl impl;
    impl.autoRestartEnabled = true;
    impl.appBundlePath = "/Applications/Brindlemesh.app";
    impl.userName = "alice";
    impl.restartGUI();
    EXPECT_EQ(sentinelLines(capture),
              (std::vector<Logged>{{OSLogType::error,
                                    "Failed to restart Brindlemesh: terminationStatus was != 0"}}));
    EXPECT_EQ(impl.c, 1);
}

TEST(SentinelImpl, AnInstanceStartsAtMostTenRestarts) {
    RestartRecorder recorder;
    LogCapture capture;
    SentinelImpl impl;
    impl.setAutoRestartEnabled(true, "/Applications/Brindlemesh.app", "alice", nullptr);
    for (int i = 0; i < 11; ++i)
        impl.restartGUI();
    EXPECT_EQ(recorder.runs().size(), 10u);
    EXPECT_EQ(impl.c, 10);
    EXPECT_EQ(capture.withMessage("GUI restart issued successfully").size(), 10u);
}

TEST(SentinelImpl, TheMethodLogsStoresReplacesAndAlwaysRepliesWithoutError) {
    LogCapture capture;
    SentinelImpl impl;
    int replies = 0;
    auto reply = [&](std::optional<platform::xpc::Error> error) {
        EXPECT_FALSE(error);
        ++replies;
    };
    impl.setAutoRestartEnabled(true, "/A.app", "alice", reply);
    impl.c = 3;
    impl.setAutoRestartEnabled(false, "", "", reply);
    EXPECT_EQ(replies, 2);
    EXPECT_FALSE(impl.autoRestartEnabled);
    EXPECT_EQ(impl.appBundlePath, "");
    EXPECT_EQ(impl.userName, "");
    EXPECT_EQ(impl.c, 3);
    EXPECT_EQ(
        sentinelLines(capture),
        (std::vector<Logged>{
            {OSLogType::info, "autoRestartEnabled=true, userName=alice, appBundlePath=/A.app"},
            {OSLogType::info, "autoRestartEnabled=false, userName=, appBundlePath="}}));
}

}  // namespace
