/*
 * Drives the sink through its public calls and compares two records of what came out: the lines
 * the external function received and the entries LogCapture saw in the system log. The minimum
 * system level is shared by the whole process, so tests that lower it to debug set it back to info
 * afterwards. The calls to all four level operations compile only with a level set that has every
 * level on. The file ends with a test of TestLogger, which writes to a real temporary file.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/logging/BMLog.h"
#include "platform/oslog/LogCapture.h"

namespace {

using platform::oslog::LogCapture;
using platform::oslog::OSLogType;

// Read from the C library rather than from ProcessInfo, so the subsystem is checked against a
// separate source.
std::string processName() {
    return program_invocation_short_name;
}

struct Recorder {
    std::vector<std::string> lines;
    // The function keeps a pointer to this recorder, so the recorder must stay in place and
    // outlive every log call that uses it.
    std::function<void(const std::string&)> fn() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// The sink is constructed directly in the caller's variable, so returning it needs neither a copy
// nor a move.
BMLog makeLog(LogSinkProps props) {
    return BMLog(SystemLogger(), std::move(props));
}

TEST(BMLog, ExternalFunctionAndSystemLogByTagAndProps) {
    struct Case {
        const char* name;
        bool external;
        bool useSystemLog;
        bool showVerbose;
        std::optional<LogTag> tag;
        bool verbose;
        std::vector<std::string> externalLines;
        const char* category;  // nullptr: nothing reaches the system log
    };
    // Each row gives the props and the call first, then the expected results. In the nwkBus row
    // the external line keeps the raw tag, "[nwkBus] - hello", while the system category is
    // capitalised to "Nwkbus".
    const std::vector<Case> cases = {
        {"untagged", true, true, false, std::nullopt, false, {"hello"}, "General"},
        {"nwkBus", true, true, false, LogTag::nwkBus, false, {"[nwkBus] - hello"}, "Nwkbus"},
        {"xpc", true, true, false, LogTag::xpc, false, {"[xpc] - hello"}, "Xpc"},
        {"verbose off", true, true, false, LogTag::skiff, true, {}, nullptr},
        {"verbose on", true, true, true, LogTag::skiff, true, {"[skiff] - hello"}, "Skiff"},
        {"external only",
         true,
         false,
         false,
         LogTag::sentinel,
         false,
         {"[sentinel] - hello"},
         nullptr},
        {"system log only", false, true, false, LogTag::intents, false, {}, "Intents"},
        {"nowhere", false, false, false, LogTag::intents, false, {}, nullptr},
    };
    // The "verbose on" row logs at debug level, which the system log would otherwise leave out.
    platform::oslog::setMinimumLevel(OSLogType::debug);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        LogSinkProps props;
        if (c.external) props.externalLogFn = recorder.fn();
        props.useSystemLog = c.useSystemLog;
        props.showVerboseMessages = c.showVerbose;
        BMLog log = makeLog(props);
        // A fresh capture for each row keeps entries of earlier rows out of the count.
        LogCapture capture;
        log.log("hello", c.tag, c.verbose, c.verbose ? OSLogType::debug : OSLogType::info);
        EXPECT_EQ(recorder.lines, c.externalLines);
        auto entries = capture.entries();
        if (!c.category) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        // Must stop the test on failure, because the next lines index the first entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "hello");
        EXPECT_EQ(entries[0].category, c.category);
        EXPECT_EQ(entries[0].subsystem, processName());
        EXPECT_EQ(entries[0].type, c.verbose ? OSLogType::debug : OSLogType::info);
    }
    platform::oslog::setMinimumLevel(OSLogType::info);
}

TEST(BMLog, LevelOperationsWriteAtTheirLevels) {
    platform::oslog::setMinimumLevel(OSLogType::debug);
    Recorder recorder;
    LogSinkProps props;
    props.externalLogFn = recorder.fn();
    // Without this the debug message would be dropped before either destination, and three entries
    // would remain instead of four.
    props.showVerboseMessages = true;
    BMLog log = makeLog(props);
    LogCapture capture;
    log.info("i", LogTag::general);
    log.debug("d", LogTag::skiff);
    // Untagged on purpose: the system log files it under General, while the external line is a
    // bare "e" without a prefix.
    log.error("e");
    log.fault("f", LogTag::widget);
    platform::oslog::setMinimumLevel(OSLogType::info);

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, OSLogType::info);
    EXPECT_EQ(entries[1].type, OSLogType::debug);
    EXPECT_EQ(entries[2].type, OSLogType::error);
    EXPECT_EQ(entries[2].category, "General");
    EXPECT_EQ(entries[3].type, OSLogType::fault);
    EXPECT_EQ(entries[3].category, "Widget");
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"[general] - i", "[skiff] - d", "e", "[widget] - f"}));
}

TEST(BMLog, DisabledSystemLevelIsNotWrittenButStillReachesTheExternalFunction) {
    Recorder recorder;
    LogSinkProps props;
    props.externalLogFn = recorder.fn();
    props.showVerboseMessages = true;
    BMLog log = makeLog(props);
    LogCapture capture;  // the default minimum level (info) leaves debug off
    // Passes the verbose filter and reaches the recorder first; the level check in log() comes
    // afterwards and stops only the system entry.
    log.debug("quiet", LogTag::skiff);
    EXPECT_TRUE(capture.entries().empty());
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"[skiff] - quiet"});
}

TEST(BMLog, SharedSinkHasDefaultPropsAndDropsVerboseMessages) {
    LogSink& shared = BMLog::shared();
    // Both calls must give the same object. The checks of default props below also depend on no
    // earlier test in the process having changed them.
    EXPECT_EQ(&shared, &BMLog::shared());
    const LogSinkProps props = shared.props();
    EXPECT_FALSE(props.externalLogFn);
    EXPECT_TRUE(props.useSystemLog);
    EXPECT_FALSE(props.showVerboseMessages);

    // With debug enabled in the system log, only the verbose filter can account for the missing
    // fourth entry.
    platform::oslog::setMinimumLevel(OSLogType::debug);
    LogCapture capture;
    shared.info("info line", LogTag::nwkBus);
    shared.error("error line");
    shared.fault("fault line", LogTag::sentinel);
    shared.debug("debug line", LogTag::skiff);
    platform::oslog::setMinimumLevel(OSLogType::info);

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "Nwkbus");
    EXPECT_EQ(entries[1].category, "General");
    EXPECT_EQ(entries[2].category, "Sentinel");
    for (auto& e : entries)
        EXPECT_EQ(e.subsystem, processName());
}

TEST(BMLog, ExternalFunctionMayLogItselfWithoutDeadlock) {
    // The function has to call the sink, but the sink is built from props that already hold the
    // function; the pointer is filled in once the sink exists.
    BMLog* self = nullptr;
    std::vector<std::string> seen;
    LogSinkProps props;
    props.useSystemLog = false;
    props.externalLogFn = [&](const std::string& line) {
        seen.push_back(line);
        // "outer" makes the size 1 and logs "nested", whose own call makes it 2 and replaces the
        // props. Back in the outer call the size is still 2, so the props are replaced a second
        // time. The size tests also end the recursion.
        if (seen.size() == 1) self->info("nested", LogTag::test);
        // Replacing the props from inside the function must not deadlock either.
        if (seen.size() == 2) self->setProps(self->props());
    };
    BMLog log = makeLog(props);
    self = &log;
    log.info("outer", LogTag::test);
    EXPECT_EQ(seen, (std::vector<std::string>{"[test] - outer", "[test] - nested"}));
}

TEST(BMLog, SystemLoggerFallsBackToGeneral) {
    SystemLogger logger;
    EXPECT_EQ(logger.loggers.size(), 24u);
    EXPECT_EQ(logger.logger(LogTag::crewnetLock).category(), "Crewnetlock");
    EXPECT_EQ(logger.logger(std::nullopt).category(), "General");
    // With its own entry gone, the tag must resolve to the general logger in the map.
    logger.loggers.erase(LogTag::crewnetLock);
    EXPECT_EQ(logger.logger(LogTag::crewnetLock).category(), "General");
    // With the map empty, the same lookup must reach the static fallback, which still carries the
    // process name.
    logger.loggers.clear();
    EXPECT_EQ(logger.logger(LogTag::crewnetLock).category(), "General");
    EXPECT_EQ(logger.logger(LogTag::crewnetLock).subsystem(), processName());
}

TEST(BMLog, PropsReplacedWhileOtherThreadsLog) {
    // Atomic because the four writers may be inside the external function at the same moment.
    std::atomic<int> external{0};
    LogSinkProps counting;
    counting.useSystemLog = false;
    counting.externalLogFn = [&](const std::string&) { external.fetch_add(1); };
    LogSinkProps silent;
    silent.useSystemLog = false;
    BMLog log = makeLog(silent);

    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            // Every pass takes a new snapshot of the props, so the writers keep reading while the
            // main thread swaps boxes.
            while (!stop.load())
                log.info("m", LogTag::test);
        });
    // Even steps install the counting function and odd ones remove it; the last step, 1999, is odd
    // and leaves the silent props.
    for (int i = 0; i < 2000; ++i)
        log.setProps(i % 2 ? silent : counting);
    // Done while the writers still run, so this setter is exercised under contention too.
    log.setExternalLogFn(nullptr);
    stop = true;
    // The threads use local variables by reference, so they must end before the test returns.
    for (auto& w : writers)
        w.join();
    EXPECT_FALSE(log.props().externalLogFn);
    EXPECT_FALSE(log.props().useSystemLog);
}

}  // namespace

#include <fstream>
#include <regex>
#include <sstream>

#include "core/logging/TestLogger.h"

namespace {

TEST(TestLogger, AppendsTimeStampedLinesInOrder) {
    const auto path = std::filesystem::path(testing::TempDir()) /
                      ("testlogger-" + std::to_string(::getpid()) + ".log");
    // The logger appends, so a leftover file with the same process id would add lines to the
    // count.
    std::filesystem::remove(path);
    TestLogger logger(path);
    for (int i = 0; i < 50; ++i)
        logger.log("line " + std::to_string(i));
    // Lines are written on the queue; reading before this returns could find only some of them.
    logger.flush();
    std::ifstream in(path);
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} line (\d+))");
    int expected = 0;
    for (std::string line; std::getline(in, line); ++expected) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // The captured number must equal the count of lines read so far, which proves the order.
        EXPECT_EQ(std::stoi(m[1]), expected);
    }
    // The loop checks only lines that are present; this catches missing ones.
    EXPECT_EQ(expected, 50);
}

}  // namespace
