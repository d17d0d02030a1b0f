/*
 * Exercises SentinelImpl and its text helpers with a recorder program in place of sudo. A restart
 * test creates a RestartRecorder, a LogCapture and an instance, sets the values, waits for the
 * outcome and compares the log lines and the recorded arguments. The recorder is configured
 * through environment variables, which the whole process shares, so two recorders cannot be in use
 * at once. Tests that need an accepted bundle get its path from appBundle, which also sets the
 * development anchors.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/oslog/LogCapture.h"
#include "sentinel/LogText.h"
#include "sentinel/SentinelImpl.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;

// Gives an empty name when the uid has no account; restartGUI refuses that, so the restart tests
// then fail without running anything.
std::string currentUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "";
}

// The signed app bundle the build made, trusted through the development anchors.
const fs::path& appBundle() {
    // The initialiser runs once, on first use, so the anchors are set before a caller has a path
    // to check.
    static const fs::path bundle = [] {
        ::setenv("BM_CODESIGN_ANCHORS", (fs::path(BM_TEST_DEVCERTS) / "root.pem").c_str(), 1);
        // Throws when the bundle does not exist, which fails the test that asked for it.
        return fs::canonical(BM_TEST_APP_BUNDLE);
    }();
    return bundle;
}

// Points the restart program at a recorder and reads back what each run received.
class RestartRecorder {
  public:
    explicit RestartRecorder(int exitStatus = 0) {
        // Process ID and counter together give each recorder its own file, so runs of an earlier
        // one are not counted again.
        file_ = std::filesystem::path(testing::TempDir()) /
                ("restart-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        // Process IDs come round again, and a file left by an older process would add its runs to
        // this one's.
        std::filesystem::remove(file_);
        const char* recorder = std::getenv("BM_RECORD_ARGS");
        // With no recorder configured the path names no program, so a restart fails and the real
        // sudo is not run.
        setenv("BM_SUDO_PATH", recorder ? recorder : "/nonexistent", 1);
        setenv("BM_RECORD_FILE", file_.c_str(), 1);
        setenv("BM_RECORD_EXIT", std::to_string(exitStatus).c_str(), 1);
    }
    // Only the program path is cleared; the next recorder overwrites the other two variables.
    ~RestartRecorder() { unsetenv("BM_SUDO_PATH"); }

    // One entry per run, each the list of its arguments.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> all;
        // If nothing ran there may be no file; the loop then reads no line and the result is
        // empty.
        std::ifstream in(file_);
        std::vector<std::string> current;
        for (std::string line; std::getline(in, line);) {
            // A "--" line closes a run: the lines "-i", "-u", "--" give one run of two arguments.
            // Lines after the last "--" are left out.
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
    // GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a
    // failed comparison.
    friend void PrintTo(const Logged& l, std::ostream* os) {
        *os << "<" << platform::oslog::name(l.type) << "> " << l.message;
    }
};

std::vector<Logged> sentinelLines(const LogCapture& capture) {
    std::vector<Logged> lines;
    for (const auto& e : capture.entries()) {
        // A line of another category is reported as a failure but still collected, so the
        // comparison that follows shows it too.
        EXPECT_EQ(e.category, "Sentinel");
        lines.push_back({e.type, e.message});
    }
    return lines;
}

// restartGUI returns before the command ends; this waits for its outcome.
void restartAndWait(SentinelImpl& impl) {
    // The callback may run on this thread before restartGUI returns, when a check stops it early,
    // or later on a pool thread; a promise covers both.
    std::promise<void> finished;
    impl.restartGUI([&] { finished.set_value(); });
    // A failed assertion leaves only this helper; the calling test goes on to its comparisons.
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(SentinelImpl, RestartChecksInOrderAndLogsWhatStoppedIt) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<std::string> path;
        std::optional<std::string> user;
        Logged line;
    };
    const std::string bundle = appBundle().string();
    // After the first, each case breaks a single rule, so the expected line shows which check
    // stopped it. The first lacks every value and still logs only the disabled message, which pins
    // that check as the first one.
    const std::vector<Case> cases = {
        {"never configured",
         false,
         std::nullopt,
         std::nullopt,
         {OSLogType::info, "Autorestart is disabled, not restarting Brindlemesh"}},
        {"disabled with values",
         false,
         bundle,
         currentUser(),
         {OSLogType::info, "Autorestart is disabled, not restarting Brindlemesh"}},
        {"no path",
         true,
         std::nullopt,
         currentUser(),
         {OSLogType::error, "App bundle path was invalid: nil"}},
        {"empty path",
         true,
         "",
         currentUser(),
         {OSLogType::error, "App bundle path was invalid: Optional(\"\")"}},
        {"no user", true, bundle, std::nullopt, {OSLogType::error, "User name was invalid: nil"}},
        {"empty user",
         true,
         bundle,
         "",
         {OSLogType::error, "User name was invalid: Optional(\"\")"}},
        {"unknown user",
         true,
         bundle,
         "no-such-user-bm",
         {OSLogType::error, "User name was invalid: Optional(\"no-such-user-bm\"): no such user"}},
        {"shell text in the path",
         true,
         "/opt/$(id)/Brindlemesh.app",
         currentUser(),
         {OSLogType::error,
          "App bundle path was invalid: Optional(\"/opt/$(id)/Brindlemesh.app\"): "
          "it holds characters the login shell would expand"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartRecorder recorder;
        LogCapture capture;
        SentinelImpl impl(::geteuid());
        // Set directly, because setAutoRestartEnabled would log a line of its own and cannot store
        // a missing path or name.
        impl.autoRestartEnabled = c.enabled;
        impl.appBundlePath = c.path;
        impl.userName = c.user;
        restartAndWait(impl);
        EXPECT_EQ(sentinelLines(capture), std::vector<Logged>{c.line});
        EXPECT_TRUE(recorder.runs().empty());
        // These stops all come before the counter, so they use up no attempt.
        EXPECT_EQ(impl.c, 0);
    }
}

TEST(SentinelImpl, RestartRunsTheCommandWithSeparateArgumentsAndReportsItsStatus) {
    // A path with a space is taken as it is.
    bmtest::TemporaryDirectory dir("bm-sentinel-impl");
    const fs::path copy = dir.path() / "My Apps" / "Brindlemesh.app";
    fs::create_directories(copy.parent_path());
    // The copy has a path of its own, so no verdict kept for the original applies to it.
    fs::copy(appBundle(), copy, fs::copy_options::recursive);
    // The recorder exits with this status, so the same arguments are expected both times and only
    // the log line differs.
    for (int status : {0, 1}) {
        SCOPED_TRACE(status);
        RestartRecorder recorder(status);
        LogCapture capture;
        SentinelImpl impl(::geteuid());
        // The nullptr becomes an empty Reply, which setAutoRestartEnabled tests before calling.
        impl.setAutoRestartEnabled(true, copy.string(), currentUser(), nullptr);
        // Drops the line that setAutoRestartEnabled logged, leaving only those of the restart.
        capture.clear();
        restartAndWait(impl);
        const std::vector<std::vector<std::string>> expected = {
            {"-i", "-u", currentUser(), "open", "-a", copy.string()}};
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
    // Must follow the recorder, whose constructor writes the same variable; its destructor clears
    // this value as well.
    setenv("BM_SUDO_PATH", "/nonexistent/sudo", 1);
    LogCapture capture;
    SentinelImpl impl(::geteuid());
    impl.autoRestartEnabled = true;
    impl.appBundlePath = appBundle().string();
    impl.userName = currentUser();
    restartAndWait(impl);
    // A program that cannot be launched is reported as false, just like a nonzero exit, so the
    // message is the same.
    EXPECT_EQ(sentinelLines(capture),
              (std::vector<Logged>{{OSLogType::error,
                                    "Failed to restart Brindlemesh: terminationStatus was != 0"}}));
    EXPECT_EQ(impl.c, 1);
}

TEST(SentinelImpl, AnInstanceStartsAtMostTenRestarts) {
    RestartRecorder recorder;
    LogCapture capture;
    SentinelImpl impl(::geteuid());
    impl.setAutoRestartEnabled(true, appBundle().string(), currentUser(), nullptr);
    // The first ten calls take c from 0 to 10. The eleventh passes the value checks, stops at the
    // limit and still calls done, so the wait ends; it logs nothing, which keeps the success count
    // at 10.
    for (int i = 0; i < 11; ++i)
        restartAndWait(impl);
    EXPECT_EQ(recorder.runs().size(), 10u);
    EXPECT_EQ(impl.c, 10);
    EXPECT_EQ(capture.withMessage("GUI restart issued successfully").size(), 10u);
}

TEST(SentinelImpl, TheMethodLogsStoresReplacesAndAlwaysRepliesWithoutError) {
    LogCapture capture;
    SentinelImpl impl(::geteuid());
    int replies = 0;
    auto reply = [&](std::optional<platform::xpc::Error> error) {
        EXPECT_FALSE(error);
        ++replies;
    };
    impl.setAutoRestartEnabled(true, "/A.app", "alice", reply);
    // Planted so that the check at the end can tell an untouched counter from one that was reset
    // to 0.
    impl.c = 3;
    impl.setAutoRestartEnabled(false, "", "", reply);
    // The newline keeps this path from being warmed, but it is stored as sent: escaping and the
    // 256-byte cap apply to the log line alone.
    impl.setAutoRestartEnabled(true, "/a\nb.app", std::string(1000, 'x'), reply);
    EXPECT_EQ(replies, 3);
    EXPECT_TRUE(impl.autoRestartEnabled);
    EXPECT_EQ(impl.appBundlePath, "/a\nb.app");
    EXPECT_EQ(impl.c, 3);
    // What the peer sent is escaped and capped in the log, never its own line.
    EXPECT_EQ(
        sentinelLines(capture),
        (std::vector<Logged>{
            {OSLogType::info, "autoRestartEnabled=true, userName=alice, appBundlePath=/A.app"},
            {OSLogType::info, "autoRestartEnabled=false, userName=, appBundlePath="},
            {OSLogType::info, "autoRestartEnabled=true, userName=" + std::string(256, 'x') +
                                  "…, appBundlePath=/a\\nb.app"}}));
}

TEST(SentinelChecks, TheUserMustBeThePeersAndThePathLiteralToTheShell) {
    EXPECT_EQ(userNameMismatch(currentUser(), ::geteuid()), std::nullopt);
    // Picks a uid that cannot be the current one: 65534 when running as root, otherwise root's 0.
    const uid_t other = ::geteuid() == 0 ? 65534 : 0;
    EXPECT_NE(userNameMismatch(currentUser(), other), std::nullopt);
    // The first three are refused by their form before the lookup; the last has a valid form and
    // fails in the lookup.
    for (const char* name : {"", "#0", "-root", "no-such-user-bm"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(userNameMismatch(name, ::geteuid()), std::nullopt);
    }

    struct PathCase {
        std::string path;
        bool safe;
    };
    // Spaces and parentheses are accepted. The relative path, the one starting with "-a" and the
    // empty one fail for want of a leading slash, the others for a character inside.
    const std::vector<PathCase> paths = {
        {"/Applications/Brindlemesh.app", true},
        {"/opt/My Apps/Brindlemesh (1).app", true},
        {"Brindlemesh.app", false},
        {"-a/Brindlemesh.app", false},
        {"/tmp/x$IFS-a/Brindlemesh.app", false},
        {"/tmp/`id`.app", false},
        {"/tmp/a\nb.app", false},
        {"/tmp/a\rb.app", false},
        {"", false},
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path);
        // A returned reason means refused, so the negation is true for an accepted path.
        EXPECT_EQ(!unsafeBundlePath(c.path), c.safe);
    }
}

TEST(SentinelLogText, ControlCharactersAreEscapedAndLongTextCapped) {
    EXPECT_EQ(logText("plain"), "plain");
    // The escape character has no short form and comes out as its hex code in braces.
    EXPECT_EQ(logText("a\nb\tc\x1b"), "a\\nb\\tc\\u{1B}");
    // The mark is added after the cut and is not counted in the limit: 300 bytes become 256 and
    // the mark.
    EXPECT_EQ(logText(std::string(300, 'y')), std::string(256, 'y') + "…");
    // Cut on a character boundary: 255 bytes, then a two-byte character.
    EXPECT_EQ(logText(std::string(255, 'y') + "é"), std::string(255, 'y') + "…");
    EXPECT_EQ(describe(std::nullopt), "nil");
    // Unlike logText, describe also escapes quotes, because it puts the text between quotes
    // itself.
    EXPECT_EQ(describe(std::string("say \"hi\"\n")), "Optional(\"say \\\"hi\\\"\\n\")");
}

}  // namespace
