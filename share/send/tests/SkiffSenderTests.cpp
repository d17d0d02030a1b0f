// The per-target sender against real bm-netext processes over loopback HTTP.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "backendlink/CredentialFetcher.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/LocalAPICredentials.h"
#include "backendlink/testing/LocalAPITestSupport.h"
#include "platform/concurrency/Runtime.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"
#include "platform/foundation/url/URL.h"
#include "share/send/SkiffSender.h"
#include "share/targets/SkiffUsageTracker.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using backendlinktest::RoundRobinCredentials;
using backendlinktest::runWithMain;
using netexttest::NetextProcess;
using platform::foundation::URL;
using Case = SkiffSendStatus::Case;

// Defaults and temporary files of the code under test stay in this binary's own folder.
const std::filesystem::path& scratch = bmtest::binaryScratch("bm-share-send");

constexpr auto kGenerous = std::chrono::seconds(120);
// Has to be the same key that performSend looks up, because possibleReasons builds the expected
// failure texts from it.
constexpr const char* kFailureKey = "SkiffErrorFailedToTransferAllFiles %@";

// Every status the sender publishes, in order; serves the main actor until a wanted one.
class StatusLog {
  public:
    // The callback captures `this`, so a log must stay where it was built. It records what is
    // published from here on; the tests expect no entry for the status the sender already has.
    explicit StatusLog(SkiffSender& sender)
        : connection_(sender.sendStatus.publisher().connect(
              [this](const SkiffSendStatus& s) { statuses.push_back(s); })) {}

    // False when the time-out (which only bounds a hanging test) passed first.
    bool serveMainUntil(const std::function<bool()>& done) {
        return bmtest::serveMainUntil(done, kGenerous);
    }
    bool serveMainUntilFinished() {
        // Compares with the count at the last markSeen, not with zero, so an end from an earlier
        // round does not satisfy the wait. Without a markSeen the first end is enough.
        return serveMainUntil([this] { return finishedCount() > finishedBefore_; });
    }
    // Marks the statuses so far as seen: the next serveMainUntilFinished waits for a new end.
    void markSeen() { finishedBefore_ = finishedCount(); }

    // Only sent and failure count as an end. A rejected approval does not, so
    // serveMainUntilFinished would wait for the time-out after one.
    int finishedCount() const {
        return static_cast<int>(std::count_if(statuses.begin(), statuses.end(), [](auto& s) {
            return s.statusCase() == Case::sent || s.statusCase() == Case::failure;
        }));
    }
    int count(Case wanted) const {
        return static_cast<int>(std::count_if(statuses.begin(), statuses.end(),
                                              [&](auto& s) { return s.statusCase() == wanted; }));
    }
    std::string describe() const {
        std::string out;
        for (const auto& s : statuses)
            out += s.description() + " ";
        return out;
    }

    std::vector<SkiffSendStatus> statuses;

  private:
    // Declared after `statuses`, which its callback writes to: the vector is built before the
    // connection and destroyed after it.
    platform::ui::ScopedConnection connection_;
    int finishedBefore_ = 0;
};

// The progress values of the sending statuses from index `from` on.
std::vector<double> progressOf(const std::vector<SkiffSendStatus>& statuses, std::size_t from = 0) {
    // Statuses of other cases are skipped and the publishing order is kept. The result is empty
    // when nothing was sending, so callers need a sending status before they use front() or
    // back().
    std::vector<double> values;
    for (std::size_t i = from; i < statuses.size(); ++i) {
        if (const auto* sending = statuses[i].getIf<SkiffSendStatus::Sending>()) {
            values.push_back(sending->progress);
        }
    }
    return values;
}

// One tap through the completion a row would pass.
void tap(SkiffSender& sender) {
    // Sets pending at once, but the send itself starts only when the main queue is served, so a
    // log connected before the tap misses nothing.
    sender.scheduleSend(sender.approvalCompletion(sender.target));
}

// Points the process-wide API client, which each SkiffSender picks up in its constructor, at
// server processes started for the test. A test calls serve before it taps, then serves the main
// actor until the log shows an end.
class SkiffSenderWithNetext : public testing::Test {
  protected:
    // The tracker is shared by the whole process; clearing it makes isRecent and the recent-use
    // split speak for this test alone.
    void SetUp() override { SkiffUsageTracker::shared().setTimestamps({}); }
    // Runs before the fixture's members are destroyed, so the shared client drops these
    // credentials while their servers still exist.
    void TearDown() override { LocalAPIClientImpl::shared()->credentialFetcher.reset(); }

    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {}) {
        // Static, so the number goes on counting across tests, each of which has a fixture object
        // of its own. In process 4711 the first two servers get the suffixes 4711.0 and 4711.1,
        // which keeps their inboxes and service names apart.
        static std::atomic<int> counter{0};
        const std::string suffix =
            std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        std::vector<std::string> args{"--inbox", (dir / ("inbox-" + suffix)).string(), "--service",
                                      "share.send.test." + suffix};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }
    static LocalAPICredentials credentialsOf(const NetextProcess& netext) {
        const std::string reply = netexttest::credentialsReply(netext.serviceName());
        return LocalAPICredentials::decode(std::vector<std::uint8_t>(reply.begin(), reply.end()));
    }
    // Starts one server per argument list; uploads go to them in turn.
    void serve(const std::vector<std::vector<std::string>>& serverArgs) {
        // New servers are appended to `servers`, while the credentials replace the earlier ones. A
        // test that wants the old processes gone clears `servers` first.
        std::vector<LocalAPICredentials> credentials;
        for (const auto& args : serverArgs) {
            servers.push_back(start(args));
            credentials.push_back(credentialsOf(*servers.back()));
        }
        LocalAPIClientImpl::shared()->credentialFetcher =
            std::make_shared<RoundRobinCredentials>(std::move(credentials));
    }
    // The stand-in's devices as the client reads them, from a server of its own.
    std::vector<FileTarget> demoTargets() {
        // Asked for once per fixture and then kept, so later calls start no process. The targets
        // stay in use after the server that listed them has gone.
        if (targets_.empty()) {
            auto netext = start();
            auto& client = LocalAPIClientImpl::shared();
            // The fetcher set by serve is put back after the listing, so a test may call serve
            // first and demoTargets afterwards and still upload to its own servers.
            const auto before = client->credentialFetcher;
            client->credentialFetcher = std::make_shared<RoundRobinCredentials>(
                std::vector<LocalAPICredentials>{credentialsOf(*netext)});
            targets_ = runWithMain(client->fileTargets());
            client->credentialFetcher = before;
        }
        return targets_;
    }
    // Each file is filled with the first letter of its name: "beta.txt" at size 3 holds "bbb", and
    // size 0 makes an empty file. Callers use a new folder name for each job, so one job does not
    // overwrite the files of another.
    std::vector<URL> makeFiles(const std::string& folder, const std::vector<std::string>& names,
                               std::size_t size) {
        std::vector<URL> urls;
        for (const auto& name : names) {
            const fs::path path = dir / folder / name;
            fs::create_directories(path.parent_path());
            bmtest::writeFile(path, std::string(size, name.empty() ? 'x' : name[0]));
            urls.push_back(URL::fileURLWithPath(path.string()));
        }
        return urls;
    }

    bmtest::TemporaryDirectory dir{"bm-share-send"};
    // Declared after `dir` and so destroyed before it: the process objects go before the directory
    // that holds their inboxes.
    std::vector<std::unique_ptr<NetextProcess>> servers;

  private:
    std::vector<FileTarget> targets_;
};

// Looks up by StableID, the same key that performSend passes to markUsed.
bool isRecent(const FileTarget& target) {
    return SkiffUsageTracker::shared().timestamps().contains(target.Node.StableID);
}

// Every reason that names these files, whatever order the result listed them in.
std::vector<std::string> possibleReasons(std::vector<std::string> names) {
    // std::next_permutation returns false after the last order in sorting sequence, so only a
    // sorted start visits them all. Three different names give six reasons.
    std::sort(names.begin(), names.end());
    const std::string format = platform::foundation::NSLocalizedString(kFailureKey);
    std::vector<std::string> reasons;
    // The body runs before the first permutation test, so an empty list of names still gives one
    // reason, with nothing in place of the names. The row without files needs it.
    do {
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i)
            list += (i ? ", " : "") + names[i];
        reasons.push_back(platform::foundation::stringWithFormat(format, {list}));
    } while (std::next_permutation(names.begin(), names.end()));
    return reasons;
}

// --- Outcomes of a send ------------------------------------------------------------------------

TEST_F(SkiffSenderWithNetext, OutcomesFollowTheFilesThatArrived) {
    // Extra server arguments for the three kinds of answer: the file is stored, the upload meets a
    // conflict (409), or the server reports an error (500). The first two count as arrived.
    const std::vector<std::string> stores{};
    const std::vector<std::string> conflicts{"--fault", "file-put=409"};
    const std::vector<std::string> fails{"--fault", "file-put=500"};
    const std::vector<std::string> three{"alpha.txt", "beta.txt", "gamma.txt"};
    struct Row {
        std::string name;
        std::vector<std::vector<std::string>> servers;
        std::vector<std::string> files;
        std::size_t size;
        std::optional<std::pair<int, int>> sent;  // nothing: a failure naming every file
    };
    // In the mixed row three files go to three servers in turn, so each server gets one. The
    // stored file and the conflict arrive and the 500 does not, which makes 2 of 3 whichever file
    // meets which server.
    const std::vector<Row> rows{
        {"every file stored", {stores}, three, 300'000, std::pair{3, 3}},
        {"one conflict and one server error",
         {stores, conflicts, fails},
         three,
         300'000,
         std::pair{2, 3}},
        {"conflicts count as arrived", {conflicts}, three, 300'000, std::pair{3, 3}},
        {"every file failed", {fails}, three, 300'000, std::nullopt},
        {"empty files stored", {stores}, {"empty one", "empty two"}, 0, std::pair{2, 2}},
        {"empty files failed", {fails}, {"void.a", "void.b"}, 0, std::nullopt},
        {"a job without files", {stores}, {}, 0, std::nullopt},
    };
    const FileTarget target = demoTargets().at(0);
    int folder = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SkiffUsageTracker::shared().setTimestamps({});
        // Ends the previous row's servers, so that `servers` holds just the ones this row asks
        // for.
        servers.clear();
        serve(row.servers);
        auto sender = std::make_shared<SkiffSender>(
            makeFiles("job" + std::to_string(folder++), row.files, row.size), target);
        // Three files of 300'000 bytes make 900'000; the rows with empty files or none give 0.
        EXPECT_EQ(sender->bytesToTransfer, static_cast<std::int64_t>(row.files.size() * row.size));
        StatusLog log(*sender);

        tap(*sender);
        ASSERT_TRUE(log.serveMainUntilFinished()) << log.describe();

        // pending, sending from 0, progress, one end.
        ASSERT_GE(log.statuses.size(), 3u) << log.describe();
        EXPECT_EQ(log.statuses[0].statusCase(), Case::pending);
        ASSERT_EQ(log.statuses[1].statusCase(), Case::sending);
        EXPECT_EQ(log.statuses[1].getIf<SkiffSendStatus::Sending>()->progress, 0.0);
        // Checks all entries between the first and the last. With the minimum of three statuses
        // that is index 1 alone; a second pending or an early end in between would fail here.
        for (std::size_t i = 1; i + 1 < log.statuses.size(); ++i) {
            EXPECT_EQ(log.statuses[i].statusCase(), Case::sending) << log.describe();
        }
        const std::vector<double> progress = progressOf(log.statuses);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << log.describe();
        EXPECT_LE(progress.back(), 1.0);
        if (row.size > 0) {
            // The servers read every body before they answer, so every byte was reported.
            EXPECT_EQ(progress.back(), 1.0) << log.describe();
        } else {
            // With a total of 0 applyUploadProgress publishes nothing, so the 0 from the start of
            // the send is still the last value.
            EXPECT_EQ(progress.back(), 0.0) << log.describe();
        }

        const SkiffSendStatus& end = log.statuses.back();
        if (row.sent) {
            const auto* sent = end.getIf<SkiffSendStatus::Sent>();
            ASSERT_NE(sent, nullptr) << end.description();
            EXPECT_EQ(std::pair(sent->count, sent->of), *row.sent);
            EXPECT_TRUE(isRecent(target));
            // The first half of the split holds the recently used targets. The tracker was cleared
            // for this row, so this target has to lead it.
            const auto split = SkiffUsageTracker::shared().splitByRecentUse(demoTargets());
            ASSERT_FALSE(split.first.empty());
            EXPECT_EQ(split.first.front(), target);
        } else {
            const auto* failure = end.getIf<SkiffSendStatus::Failure>();
            ASSERT_NE(failure, nullptr) << end.description();
            // The sender collects the failed files from an unordered map, so their order in the
            // reason is not fixed and any order is accepted.
            const auto reasons = possibleReasons(row.files);
            EXPECT_NE(std::find(reasons.begin(), reasons.end(), failure->reason), reasons.end())
                << failure->reason;
            // performSend returns before markUsed when no file arrived, so a failed send leaves
            // the target's recent use as it was.
            EXPECT_TRUE(SkiffUsageTracker::shared().timestamps().empty());
        }
    }
}

TEST_F(SkiffSenderWithNetext, FailureReasonUsesTheStringsTable) {
    // Without the table the reason would start with the key itself.
    const std::string format = platform::foundation::NSLocalizedString(kFailureKey);
    EXPECT_NE(format, kFailureKey);
    // The names are put in at %@. The outcome test could not notice a text without it, since it
    // builds its expected reasons from the same format.
    EXPECT_NE(format.find("%@"), std::string::npos) << format;
}

TEST_F(SkiffSenderWithNetext, PartialSendMovesTheTargetAheadOfEarlierOnes) {
    const auto targets = demoTargets();
    ASSERT_GE(targets.size(), 2u);
    // One empty argument list, which means one server without faults.
    serve({{}});
    auto first = std::make_shared<SkiffSender>(makeFiles("first", {"a.txt"}, 10), targets[1]);
    StatusLog firstLog(*first);
    tap(*first);
    ASSERT_TRUE(firstLog.serveMainUntilFinished()) << firstLog.describe();

    servers.clear();
    // Two files over two servers in turn: one is stored and the other gets the 500. Either file
    // may be the failed one, so only the counts are checked.
    serve({{}, {"--fault", "file-put=500"}});
    auto second =
        std::make_shared<SkiffSender>(makeFiles("second", {"b.txt", "c.txt"}, 10), targets[0]);
    StatusLog secondLog(*second);
    tap(*second);
    ASSERT_TRUE(secondLog.serveMainUntilFinished()) << secondLog.describe();
    const auto* sent = secondLog.statuses.back().getIf<SkiffSendStatus::Sent>();
    ASSERT_NE(sent, nullptr) << secondLog.describe();
    EXPECT_EQ(std::pair(sent->count, sent->of), std::pair(1, 2));

    const auto split = SkiffUsageTracker::shared().splitByRecentUse(targets);
    // A size of 1 would mean that the partial send had not recorded targets[0]. That one was used
    // last, so it has to come first.
    ASSERT_EQ(split.first.size(), 2u);
    EXPECT_EQ(split.first[0], targets[0]);
    EXPECT_EQ(split.first[1], targets[1]);
}

// --- Progress ----------------------------------------------------------------------------------

TEST_F(SkiffSenderWithNetext, RepeatedSendCountsItsOwnBytesFromZero) {
    serve({{}});
    // Several pieces per file, so that a send's first report is a small share of the job.
    const std::size_t size = 3 * 1024 * 1024;
    auto sender = std::make_shared<SkiffSender>(makeFiles("big", {"one.bin", "two.bin"}, size),
                                                demoTargets().at(0));
    StatusLog log(*sender);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The log runs through both rounds; this index lets progressOf read only the statuses of
        // the current one.
        const std::size_t from = log.statuses.size();
        // Without this the second round would stop waiting at once, because the first round's end
        // is still in the log.
        log.markSeen();
        tap(*sender);
        ASSERT_TRUE(log.serveMainUntilFinished()) << log.describe();
        // The second round meets the first one's copies: conflicts, which count as arrived.
        const auto* sent = log.statuses.back().getIf<SkiffSendStatus::Sent>();
        ASSERT_NE(sent, nullptr) << log.describe();
        EXPECT_EQ(std::pair(sent->count, sent->of), std::pair(2, 2));

        const std::vector<double> progress = progressOf(log.statuses, from);
        // At least the 0 from the start, one share below 1 and the final 1.
        ASSERT_GE(progress.size(), 3u) << log.describe();
        EXPECT_EQ(progress[0], 0.0);
        EXPECT_GT(progress[1], 0.0);
        // Both rounds send 6 MiB in all. If startSendAfterApproval did not reset the counter, the
        // second round would begin at 6 of 6 MiB and its first report would already be capped at
        // 1.
        EXPECT_LT(progress[1], 1.0) << "the count carried over from an earlier send";
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 1.0);
    }
}

TEST_F(SkiffSenderWithNetext, MoreBytesThanExpectedShowAsOne) {
    serve({{}});
    const auto files = makeFiles("growing", {"log.txt"}, 1000);
    auto sender = std::make_shared<SkiffSender>(files, demoTargets().at(0));
    // The total is fixed when the sender is built, so the larger file written next does not change
    // it.
    ASSERT_EQ(sender->bytesToTransfer, 1000);
    // The file grew after the sheet took its size.
    bmtest::writeFile(files[0].path(), std::string(2 * 1024 * 1024 + 17, 'g'));
    StatusLog log(*sender);
    tap(*sender);
    ASSERT_TRUE(log.serveMainUntilFinished()) << log.describe();

    const std::vector<double> progress = progressOf(log.statuses);
    ASSERT_GE(progress.size(), 3u) << log.describe();
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 1.0);
    // The capped value repeats for every further report.
    EXPECT_GE(std::count(progress.begin(), progress.end(), 1.0), 2);
    // Only the published share is capped. The counter itself goes on past the total, here towards
    // 2'097'169 bytes against 1000.
    EXPECT_GT(sender->bytesTransferred, sender->bytesToTransfer);
}

// --- Taps and approval -------------------------------------------------------------------------

TEST_F(SkiffSenderWithNetext, TapsWhilePendingOrSendingStartNothing) {
    serve({{}});
    auto sender = std::make_shared<SkiffSender>(makeFiles("taps", {"x.txt", "y.txt"}, 500'000),
                                                demoTargets().at(0));
    StatusLog log(*sender);
    bool tappedWhileSending = false;
    std::size_t statusesAtSecondTap = 0;
    platform::ui::ScopedConnection whileSending =
        sender->sendStatus.publisher().connect([&](const SkiffSendStatus& s) {
            // The flag is set at the first sending status, so the progress reports that follow do
            // not queue more taps.
            if (s.statusCase() != Case::sending || tappedWhileSending) return;
            tappedWhileSending = true;
            // On the next turn, once the status is stored.
            boost::asio::post(platform::concurrency::mainContext(), [&] {
                ASSERT_EQ(sender->sendStatus->statusCase(), Case::sending);
                statusesAtSecondTap = log.statuses.size();
                tap(*sender);
                // scheduleSend returns before it publishes anything when a send is running, so the
                // log can be compared right after the tap.
                EXPECT_EQ(log.statuses.size(), statusesAtSecondTap) << "a tap while sending";
            });
        });

    tap(*sender);
    // Pending is published inside the first tap, before the main queue is served, so the second
    // tap meets it without any waiting.
    const std::size_t afterFirst = log.statuses.size();
    tap(*sender);
    EXPECT_EQ(log.statuses.size(), afterFirst) << "a tap while pending";
    ASSERT_TRUE(log.serveMainUntilFinished()) << log.describe();

    // Shows that the tap during the upload really took place; otherwise the checks inside the
    // posted handler would have been skipped unnoticed.
    EXPECT_TRUE(tappedWhileSending);
    // Three taps were made, and each accepted one would have published a pending of its own.
    EXPECT_EQ(log.count(Case::pending), 1) << log.describe();
    EXPECT_EQ(progressOf(log.statuses).front(), 0.0);
    const auto* sent = log.statuses.back().getIf<SkiffSendStatus::Sent>();
    ASSERT_NE(sent, nullptr) << log.describe();
    // A second upload of the same files would have met conflicts; one send stored both.
    EXPECT_EQ(std::pair(sent->count, sent->of), std::pair(2, 2));
}

TEST_F(SkiffSenderWithNetext, FinishedAndRejectedSendersTakeTapsAgain) {
    // No files and no server are needed: the completions used here only count, so no upload
    // starts.
    auto sender = std::make_shared<SkiffSender>(std::vector<URL>{}, demoTargets().at(0));
    struct Row {
        SkiffSendStatus from;
        bool accepted;
    };
    const std::vector<Row> rows{
        {SkiffSendStatus::notSent(), true},  {SkiffSendStatus::rejected(), true},
        {SkiffSendStatus::sent(1, 2), true}, {SkiffSendStatus::failure("no"), true},
        {SkiffSendStatus::pending(), false}, {SkiffSendStatus::sending(0.5), false},
    };
    int approvals = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from.description());
        // Set before the log is connected, so the log holds only what scheduleSend itself
        // publishes.
        sender->sendStatus = row.from;
        StatusLog log(*sender);
        // Runs after the loop, when the main queue is served, so it may capture `approvals` but
        // nothing that belongs to a single row.
        sender->scheduleSend([&](bool approved) {
            EXPECT_TRUE(approved);
            ++approvals;
            platform::concurrency::stopMain();
        });
        if (row.accepted) {
            ASSERT_EQ(log.statuses.size(), 1u);
            EXPECT_EQ(log.statuses[0].statusCase(), Case::pending);
        } else {
            EXPECT_TRUE(log.statuses.empty()) << log.describe();
        }
    }
    // The accepted taps' completions each come once, on later turns of the main queue.
    EXPECT_EQ(approvals, 0);
    StatusLog none(*sender);
    // Four of the six rows accept the tap. The two that ignore it drop their completion, so the
    // count stops at four.
    ASSERT_TRUE(none.serveMainUntil([&] { return approvals == 4; }));

    // startSendAfterApproval does not look at the current status: the last row left sending(0.5),
    // and a refusal still replaces it with rejected, at once and without a task.
    sender->startSendAfterApproval(false, sender->target);
    EXPECT_EQ(sender->sendStatus->statusCase(), Case::rejected);
}

TEST_F(SkiffSenderWithNetext, ApprovalForASenderThatIsGoneDoesNothing) {
    auto sender =
        std::make_shared<SkiffSender>(makeFiles("gone", {"g.txt"}, 10), demoTargets().at(0));
    const std::weak_ptr<SkiffSender> weak = sender;
    bool called = false;
    // The wrapper records that the completion ran, since the inner one leaves no trace when the
    // sender is gone.
    sender->scheduleSend([&called, inner = sender->approvalCompletion(sender->target)](bool ok) {
        inner(ok);
        called = true;
    });
    // Drops the only strong reference while the completion is still queued. A strong capture in
    // approvalCompletion would keep the sender alive here.
    sender.reset();
    EXPECT_TRUE(weak.expired()) << "the completion keeps the sender";
    // No server was started for this test: the inner completion fails to lock its weak pointer and
    // returns before any upload.
    EXPECT_TRUE(bmtest::serveMainUntil([&] { return called; }, kGenerous));
}

}  // namespace
