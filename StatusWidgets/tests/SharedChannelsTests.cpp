/*
 * Drives the app and the widget writers as separate processes over the two channels they share,
 * the request queue in the defaults and the status file in the group container. The app's
 * transcript, one line for each request carried out, is the evidence: the tests compare it with
 * what was queued, and the first also compares the final status file with it. Each test sets the
 * container variable before launching the app, so that the app works on the status file the test
 * looks at.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "StatusWidgets/WidgetSharedStore.h"
#include "StatusWidgets/WidgetStatusData.h"
#include "StatusWidgets/tests/StoreFolder.h"
#include "platform/process/Process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::process::Process;

// The order matters: the index here is also the kind number given to a writer process as its first
// argument.
constexpr const char* kCaseNames[] = {"setConnected", "setUsingExitNode", "setRunningAsExitNode"};

// A file that does not exist yet gives an empty list, so this can be polled before the app has
// written anything.
std::vector<std::string> lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// An absent or undecodable queue does not count as empty; only a stored list without elements
// does.
bool queueIsEmpty() {
    const auto queue = WidgetSharedStore::loadRequests("ephemeralRequests");
    return queue && queue->empty();
}

// Polls every 10 ms and checks the condition before the deadline, so a condition that already
// holds succeeds whatever the limit. The steady clock keeps changes of the system time out of the
// wait.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Whether `merged` is an interleaving of the writers' sequences, each kept in its own order.
bool isInterleaving(const std::vector<bool>& merged,
                    const std::vector<std::vector<bool>>& writers) {
    // Breadth-first over positions in each writer's sequence; sets keep the frontier small.
    std::set<std::vector<std::size_t>> frontier{std::vector<std::size_t>(writers.size(), 0)};
    // With writers {true, false} and {true} and merged true, true, false, the positions go from
    // (0,0) to (1,0) or (0,1), then both to (1,1), then to (2,1). That is the end of both
    // sequences, so the answer is true. Following every choice matters, because a flag alone does
    // not tell which writer sent it.
    for (bool flag : merged) {
        std::set<std::vector<std::size_t>> next;
        for (const auto& positions : frontier)
            for (std::size_t w = 0; w < writers.size(); ++w)
                if (positions[w] < writers[w].size() && writers[w][positions[w]] == flag) {
                    auto advanced = positions;
                    ++advanced[w];
                    next.insert(advanced);
                }
        // No writer has this flag next in any of the orders still possible.
        if (next.empty()) return false;
        frontier = std::move(next);
    }
    // Every sequence must be used up; a merged list that stops early leaves positions short of the
    // end and is refused.
    for (const auto& positions : frontier) {
        bool all = true;
        for (std::size_t w = 0; w < writers.size(); ++w)
            all = all && positions[w] == writers[w].size();
        if (all) return true;
    }
    return false;
}

// Eight widget processes queue requests and rewrite the status file while the GUI app stand-in
// consumes the queue and rewrites the file: every request is carried out exactly once, in each
// writer's order, and the file is a whole record at every moment.
TEST(SharedChannelsTests, ManyWidgetWritersAndTheAppLoseNothing) {
    statuswidgets::testing::StoreFolder folder;
    ::setenv("BM_GROUP_CONTAINERS_DIR", (folder.root() / "Group Containers").c_str(), 1);
    const fs::path container = folder.root() / "Group Containers" / WidgetSharedStore::appGroup;
    const fs::path statusFile = container / "WidgetStatusData.json";
    const fs::path transcript = folder.root() / "transcript";

    Process app(BM_GUIAPP, {"--widget-queue", "--transcript", transcript.string(), "--tunnel-state",
                            (folder.root() / "tunnel.json").string(), "--poll-ms", "5"});
    app.launch();
    // The checker starts only once the file exists, since a missing file would read as empty text
    // and count as torn.
    ASSERT_TRUE(waitFor([&] { return fs::exists(statusFile); }, 60s));

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread checker([&] {
        while (!stop) {
            std::ifstream in(statusFile, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!WidgetStatusData::decode(text.str())) ++torn;
            ++reads;
        }
    });

    constexpr int writers = 8;
    constexpr int perWriter = 40;
    std::vector<std::unique_ptr<Process>> children;
    std::vector<std::vector<bool>> sent(writers);
    for (int w = 0; w < writers; ++w) {
        // The child gets the same seed, and the check relies on it drawing the same flags as the
        // loop below, so that sent[w] is known without the child reporting anything.
        const unsigned seed = 1000 + w;
        std::mt19937 random(seed);
        for (int i = 0; i < perWriter; ++i)
            sent[w].push_back(random() & 1u);
        children.push_back(std::make_unique<Process>(
            BM_WIDGET_WRITER,
            std::vector<std::string>{std::to_string(w % 3), std::to_string(perWriter),
                                     std::to_string(seed)}));
        // All the writers are launched before any is waited for, so that they run at the same
        // time.
        children.back()->launch();
    }
    for (auto& child : children) {
        child->waitUntilExit();
        EXPECT_EQ(child->terminationStatus(), 0);
    }
    // Waits for 8 * 40 = 320 lines and a drained queue. The comparison is "at least", so surplus
    // lines end the wait here and then fail the exact count below instead of running into the time
    // limit.
    const bool consumed = waitFor([&] {
        return lines(transcript).size() >= static_cast<std::size_t>(writers * perWriter) &&
               queueIsEmpty();
    });
    // The thread is joined before the assertion on consumed, which returns from the test when it
    // fails; destroying a thread that is still joinable would end the whole program.
    stop = true;
    checker.join();
    ::kill(app.processIdentifier(), SIGTERM);
    app.waitUntilExit();
    EXPECT_EQ(app.terminationStatus(), 0);
    ASSERT_TRUE(consumed) << lines(transcript).size() << " requests carried out";

    const auto handled = lines(transcript);
    EXPECT_EQ(handled.size(), static_cast<std::size_t>(writers * perWriter));
    // Transcript lines name the kind but not the writer, so order is checked for each kind over
    // all its writers. Kind 0 belongs to writers 0, 3 and 6, kind 1 to 1, 4 and 7, and kind 2 to 2
    // and 5, which gives 120, 120 and 80 lines.
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<bool> merged;
        for (const std::string& line : handled)
            if (line.starts_with(std::string(kCaseNames[kind]) + "("))
                merged.push_back(line.ends_with("(true)"));
        std::vector<std::vector<bool>> ofKind;
        for (int w = kind; w < writers; w += 3)
            ofKind.push_back(sent[w]);
        EXPECT_EQ(merged.size(), ofKind.size() * perWriter) << kCaseNames[kind];
        EXPECT_TRUE(isInterleaving(merged, ofKind)) << kCaseNames[kind] << " out of order";
    }
    // Zero torn reads prove something only if the checker read at all.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";

    // The file ends with the app's truth: the last request of each kind.
    std::stringstream finalText;
    finalText << std::ifstream(statusFile).rdbuf();
    const auto final = WidgetStatusData::decode(finalText.str());
    ASSERT_TRUE(final);
    // Searches from the end, so the first match is the last request of that kind; a kind that
    // never occurs counts as false.
    auto lastOf = [&](const char* name) {
        for (auto it = handled.rbegin(); it != handled.rend(); ++it)
            if (it->starts_with(std::string(name) + "(")) return it->ends_with("(true)");
        return false;
    };
    EXPECT_EQ(final->isConnected, lastOf("setConnected"));
    EXPECT_EQ(final->isUsingExitNode, lastOf("setUsingExitNode"));
    EXPECT_EQ(final->isRunningAsExitNode, lastOf("setRunningAsExitNode"));
    EXPECT_FALSE(final->connectionPendingSince);
}

// The app's single pass over damaged channels: it keeps an undecodable queue for the widget to
// replace, rewrites a corrupt status file with the truth, and keeps what it does not manage.
TEST(SharedChannelsTests, TheAppCopesWithDamagedChannels) {
    statuswidgets::testing::StoreFolder folder;
    ::setenv("BM_GROUP_CONTAINERS_DIR", (folder.root() / "Group Containers").c_str(), 1);
    const fs::path container = folder.root() / "Group Containers" / WidgetSharedStore::appGroup;
    fs::create_directories(container);
    const fs::path statusFile = container / "WidgetStatusData.json";
    const fs::path transcript = folder.root() / "transcript";
    auto runOnce = [&] {
        Process app(BM_GUIAPP, {"--widget-queue", "--once", "--transcript", transcript.string(),
                                "--tunnel-state", (folder.root() / "tunnel.json").string()});
        app.launch();
        app.waitUntilExit();
        return app.terminationStatus();
    };
    auto status = [&] {
        std::stringstream text;
        text << std::ifstream(statusFile).rdbuf();
        return text.str();
    };

    // Valid JSON, but one element names two cases, which the list decoder refuses.
    const std::string junk = R"([{"setConnected":{"_0":true},"setUsingExitNode":{"_0":true}}])";
    WidgetSharedStore::defaults().set("ephemeralRequests",
                                      platform::foundation::PlistData(junk.begin(), junk.end()));
    { std::ofstream(statusFile) << "{\"isConnected\":tru"; }
    ASSERT_EQ(runOnce(), 0);
    EXPECT_TRUE(lines(transcript).empty());
    const auto stored = WidgetSharedStore::defaults().data("ephemeralRequests");
    ASSERT_TRUE(stored);
    // The stored bytes are compared, since loadRequests would give nothing for the junk and could
    // not show that it was left alone.
    EXPECT_EQ(std::string(stored->begin(), stored->end()), junk);
    const auto truth = WidgetStatusData::decode(status());
    ASSERT_TRUE(truth);
    EXPECT_FALSE(truth->isConnected);

    // The widget's next request replaces the junk; the app carries it out and keeps the fields
    // it does not manage.
    {
        // The inner scope closes the stream, so the text is in the file before the app runs. The
        // values differ from the defaults where it counts: exitNodeChangeAllowed is false and
        // connectionGovernedByOnDemand is present, so an app that started from a fresh record
        // would fail the checks below.
        std::ofstream(statusFile)
            << R"({"isConnected":false,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":false,"connectionChangeAllowed":true,"connectionGovernedByOnDemand":true,"exitNodePendingSince":5.0,"exitNodeLabel":null})";
    }
    WidgetSharedStore::enqueue(EphemeralRequest::setUsingExitNode(true));
    ASSERT_EQ(runOnce(), 0);
    EXPECT_EQ(lines(transcript), std::vector<std::string>{"setUsingExitNode(true)"});
    // The consumed queue stays behind as a stored empty list; a removed key would load as nothing
    // and fail here.
    EXPECT_EQ(WidgetSharedStore::loadRequests("ephemeralRequests"),
              std::vector<EphemeralRequest>{});
    const auto after = WidgetStatusData::decode(status());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isUsingExitNode);
    EXPECT_FALSE(after->exitNodeChangeAllowed);
    EXPECT_EQ(after->connectionGovernedByOnDemand, true);
    // The stamp of 5.0 written above is gone once the exit node request has been carried out.
    EXPECT_FALSE(after->exitNodePendingSince);
    EXPECT_TRUE(after->exitNodeLabel);  // the app names its exit node
}

}  // namespace
