// The share manager against a real bm-netext: set-up, sections, search, senders and recents.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/LocalAPIError.h"
#include "backendlink/XPCBridgeError.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/oslog/LogCapture.h"
#include "share/files/FileLoadError.h"
#include "share/manager/SkiffManager.h"
#include "share/targets/SkiffUsageTracker.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ek = platform::extensionkit;
using bmtest::runOnMain;
using bmtest::runServingMain;
using bmtest::serveMainUntil;
using netexttest::NetextProcess;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;

// Defaults and temporary files of the code under test stay in this binary's own folder.
const std::filesystem::path& scratch = bmtest::binaryScratch("bm-share-manager");

// The demo crewnet's own devices, by name, and the StableID of its Mac.
const std::vector<std::string> kOwnDevices{"ada-desktop", "ada-iphone", "ada-macbook", "ada-pixel",
                                           "ada-server"};
// Serves both as the name of the device's folder in the inbox and as its key in the usage
// tracker's timestamps.
constexpr const char* kMacID = "nDemoMac1CNTRL";

// Puts all providers into a single extension item, so the number of attachments, not of items, is
// what the expected file count reflects.
std::shared_ptr<ek::NSExtensionContext> contextOf(
    std::vector<std::shared_ptr<ek::NSItemProvider>> providers) {
    auto item = std::make_shared<ek::NSExtensionItem>();
    item->attachments = std::move(providers);
    return std::make_shared<ek::NSExtensionContext>(std::vector<std::any>{item});
}

// Reads the raw name, which carries no marks, so the result can be compared whatever search is
// active.
std::vector<std::string> names(const std::vector<std::shared_ptr<SkiffTargetViewModel>>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row->rawDeviceName);
    return out;
}

// The marked stretches of a row text.
std::vector<std::string> marked(const platform::foundation::NSAttributedString& text) {
    // A mark is a run with a background colour. In "ada-macbook" searched for "mac", the run from
    // 4 to 7 is cut out as substr(4, 3), giving "mac". Unmarked text gives an empty list.
    std::vector<std::string> out;
    const auto& attributed = text.attributedString();
    for (const auto& run : attributed.runs()) {
        if (run.attributes.backgroundColor) {
            out.push_back(
                attributed.string().substr(run.range.lower, run.range.upper - run.range.lower));
        }
    }
    return out;
}

// Filters by level and by the "General" category, so that lines logged under other categories
// don't disturb comparisons with exact lists.
std::vector<std::string> generalLines(const LogCapture& capture, OSLogType type) {
    std::vector<std::string> lines;
    for (const auto& entry : capture.entries()) {
        if (entry.type == type && entry.category == "General") lines.push_back(entry.message);
    }
    return lines;
}

// Gives each test a temporary folder and a clean shared state, and wraps the thread changes the
// manager needs: creation on the main actor, search and filter on the manager's own. The test
// thread plays the main actor throughout, so it has to be served while anything is awaited.
class ManagerWithNetext : public testing::Test {
  protected:
    void SetUp() override {
        // Every test starts as a first share: no recents, no remembered profile, no fetcher.
        runOnMain(reset());
    }
    // The tracker and the shared client outlive a single test, so leftovers would show up as
    // recent rows or as credentials for an earlier process. It is a coroutine so that it can run
    // on the main actor.
    static boost::asio::awaitable<void> reset() {
        SkiffUsageTracker::shared().setTimestampsData({});
        LocalAPIClientImpl::shared()->currentUserCache.remove();
        LocalAPIClientImpl::shared()->credentialFetcher.reset();
        co_return;
    }

    // The inbox lies in the test's folder, which lets a test place files there beforehand and read
    // what arrived. Extra arguments go after the inbox option.
    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--inbox", (dir.path() / "inbox").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }

    // Shared files go into their own subfolder, apart from the inbox, so a file being sent can't
    // be confused with a received one of the same name.
    fs::path file(const std::string& name, const std::string& content) {
        fs::path path = dir.path() / "shared" / name;
        fs::create_directories(path.parent_path());
        bmtest::writeFile(path, content);
        return path;
    }

    std::shared_ptr<ek::NSExtensionContext> oneFile() {
        return contextOf({ek::NSItemProvider::forFile(file("notes.txt", "some notes"))});
    }

    // Creates the manager from the main actor, as the sheet's start-up does, and serves the
    // main actor until the set-up is over.
    std::shared_ptr<SkiffManager> setUpManager(
        std::shared_ptr<ek::NSExtensionContext> context,
        std::shared_ptr<LocalAPIClient> client = LocalAPIClientImpl::shared()) {
        // create returns while the set-up is still running on the actor, and that set-up posts its
        // steps to the main actor. Without the serving loop below they would not run and the state
        // would stay at inprogress.
        auto manager = runOnMain(SkiffManager::create(std::move(context), std::move(client)));
        const bool over = serveMainUntil([&] {
            return manager->viewModel->setupState->stateCase() != SkiffSetupState::Case::inprogress;
        });
        // A non-fatal check, because the fatal ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(over) << "the set-up did not end";
        return manager;
    }

    // search reads the actor's lists, so it has to start on the actor's executor. The call comes
    // back after the results are published, so a test can read the model straight away.
    static void search(const std::shared_ptr<SkiffManager>& manager, const std::string& text) {
        runServingMain(manager->actor().executor(), manager->search(text));
    }
    static void filterOwn(const std::shared_ptr<SkiffManager>& manager) {
        runServingMain(manager->actor().executor(),
                       manager->filter(SkiffTargetOwnership::selfOwned));
    }

    bmtest::TemporaryDirectory dir{"bm-share-manager-test"};
};

TEST_F(ManagerWithNetext, DemoCrewnetGivesTheOwnDevicesSortedWithTheirCounts) {
    // Created ahead of the process and the manager, so that the final check covers error lines
    // from the whole set-up.
    LogCapture capture;
    auto netext = start();
    auto manager = setUpManager(oneFile());
    const auto& model = *manager->viewModel;
    ASSERT_EQ(model.setupState->stateCase(), SkiffSetupState::Case::complete);

    ASSERT_EQ(model.files->size(), 1u);
    EXPECT_EQ(model.files.get()[0].name, "notes.txt");
    EXPECT_EQ(model.expectedFileCount.get(), 1);

    // The loader keeps the signed-in user's devices only: one section, titled by the user.
    ASSERT_EQ(model.searchResults->size(), 1u);
    const SkiffTargetSet& own = model.searchResults.get()[0];
    EXPECT_EQ(own.ownership, SkiffTargetOwnership::selfOwned);
    EXPECT_EQ(own.headerText().string(), "Ada Example");
    // An absent filter tells a plain section from a search result, which carries its terms.
    EXPECT_FALSE(own.filter);
    EXPECT_EQ(names(own.targetViewModels), kOwnDevices);
    EXPECT_TRUE(model.recentTargets->empty());
    // The map holds one entry for the five own devices; the two other ownerships have none, and
    // nodeCount answers 0 for them.
    EXPECT_EQ(model.nodeCount(SkiffTargetOwnership::selfOwned), 5);
    EXPECT_EQ(model.nodeCount(SkiffTargetOwnership::otherDevice), 0);
    EXPECT_EQ(model.nodeCount(SkiffTargetOwnership::taggedDevice), 0);
    EXPECT_EQ(model.nodeCounts.size(), 1u);

    // Nothing went wrong, so the manager said nothing at error level.
    EXPECT_TRUE(generalLines(capture, OSLogType::error).empty());
}

TEST_F(ManagerWithNetext, TheClientItIsGivenIsTheOneItUses) {
    auto netext = start();
    // A client separate from the shared one, so the checks below can tell which of the two
    // received the fetcher.
    auto client = std::make_shared<LocalAPIClientImpl>();
    auto manager = setUpManager(oneFile(), client);
    ASSERT_EQ(manager->viewModel->setupState->stateCase(), SkiffSetupState::Case::complete);
    EXPECT_EQ(manager->localAPI, client);
    // The credentials went to the given client, and the targets came through it.
    EXPECT_TRUE(client->credentialFetcher);
    // Meaningful only because reset cleared the shared client's fetcher before the test.
    EXPECT_FALSE(LocalAPIClientImpl::shared()->credentialFetcher);
    EXPECT_EQ(names(manager->viewModel->searchResults.get().at(0).targetViewModels), kOwnDevices);
}

TEST_F(ManagerWithNetext, SearchMarksMatchesAndTheFilterTakesTheMarksAway) {
    auto netext = start();
    auto manager = setUpManager(oneFile());
    const auto& model = *manager->viewModel;
    ASSERT_EQ(model.setupState->stateCase(), SkiffSetupState::Case::complete);

    struct Case {
        std::string typed;
        std::vector<std::string> rows;  // empty: no section at all
    };
    // "work mac" and "iphone server" show that terms are alternatives: "work" finds nothing here
    // but does not rule out the Mac, and the second text lists a device for either word. "  MAC\t"
    // shows that case and outer white space don't matter.
    const std::vector<Case> cases{
        {"mac", {"ada-macbook"}},
        {"  MAC\t", {"ada-macbook"}},
        {"work mac", {"ada-macbook"}},
        {"iphone server", {"ada-iphone", "ada-server"}},
        // The owner's name matches every row of the section.
        {"example", kOwnDevices},
        {"zebra", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("search \"" + c.typed + "\"");
        search(manager, c.typed);
        // Without a match the section disappears altogether instead of staying as an empty one.
        if (c.rows.empty()) {
            EXPECT_TRUE(model.searchResults->empty());
            continue;
        }
        ASSERT_EQ(model.searchResults->size(), 1u);
        const auto& section = model.searchResults.get()[0];
        EXPECT_EQ(names(section.targetViewModels), c.rows);
        ASSERT_TRUE(section.filter);
        // The section carries the normalised terms, not the typed text: for "  MAC\t" that is just
        // "mac".
        EXPECT_EQ(*section.filter, SkiffManager::searchTerms(c.typed));
        // The targets of every row of the section searched, matching or not, in row order.
        std::vector<std::string> carried;
        for (const auto& target : *section.targets) {
            carried.push_back(target.Node.ComputedName);
        }
        EXPECT_EQ(carried, kOwnDevices);
    }

    search(manager, "mac");
    // The term occurs in both the device name and the OS text, and each is marked separately.
    const auto& mac = model.searchResults.get()[0].targetViewModels[0];
    EXPECT_EQ(marked(mac->deviceName.get()), std::vector<std::string>{"mac"});
    EXPECT_EQ(marked(mac->deviceDescription.get()), std::vector<std::string>{"mac"});

    // Called right after a search, with the marks still in place, to show that filtering both
    // brings back the hidden rows and clears their marks.
    filterOwn(manager);
    ASSERT_EQ(model.searchResults->size(), 1u);
    const auto& rows = model.searchResults.get()[0].targetViewModels;
    EXPECT_EQ(names(rows), kOwnDevices);
    EXPECT_FALSE(model.searchResults.get()[0].filter);
    for (const auto& row : rows) {
        EXPECT_TRUE(marked(row->deviceName.get()).empty()) << row->rawDeviceName;
        EXPECT_TRUE(marked(row->deviceDescription.get()).empty()) << row->rawDeviceName;
    }
}

// Every row of a searched section is marked again on each keystroke, but only the rows whose
// marks change tell their views: a list of thousands redraws just those.
TEST_F(ManagerWithNetext, AKeystrokeNotifiesOnlyTheRowsWhoseMarksChange) {
    auto netext = start();
    auto manager = setUpManager(oneFile());
    const auto& model = *manager->viewModel;
    ASSERT_EQ(model.setupState->stateCase(), SkiffSetupState::Case::complete);
    // A copy, not a reference: each step below replaces searchResults, and a reference into the
    // old list would dangle. The row objects themselves stay the same, so the connections keep
    // working.
    const auto rows = model.searchResults.get().at(0).targetViewModels;
    ASSERT_EQ(names(rows), kOwnDevices);
    std::map<std::string, int> notified;
    // Declared after the counters so that it is destroyed first; the callbacks hold a reference to
    // the counters.
    std::vector<platform::ui::ScopedConnection> connections;
    for (const auto& row : rows) {
        // The name is captured by value because the loop variable is gone by the time the callback
        // runs.
        connections.emplace_back(
            row->objectWillChange().connect([&, name = row->rawDeviceName] { ++notified[name]; }));
    }
    // Steps build on one another, so their order matters. A row notifies once per text that
    // changes. Going from "ada" to "ada mac" changes the Mac's name and its OS text, hence 2.
    // Going on to "mac" takes "ada" out of its name while the OS text stays as it was, hence 1,
    // the same as for the other four rows. Returning to plain clears both of its texts, hence 2
    // again.
    const struct {
        std::function<void()> step;
        std::string label;
        std::map<std::string, int> notified;  // writes per row
        std::vector<std::string> macbookMarks;
    } steps[] = {
        {[&] { search(manager, "ada"); }, "ada",
         {{"ada-desktop", 1}, {"ada-iphone", 1}, {"ada-macbook", 1}, {"ada-pixel", 1}, {"ada-server", 1}},
         {"ada"}},
        {[&] { search(manager, "ada "); }, "the same terms again", {}, {"ada"}},
        // Only the Mac has "mac" in its name and OS.
        {[&] { search(manager, "ada mac"); }, "ada mac", {{"ada-macbook", 2}}, {"ada", "mac"}},
        // The Mac alone is listed; the others are marked again all the same, and lose "ada".
        {[&] { search(manager, "mac"); }, "mac",
         {{"ada-desktop", 1}, {"ada-iphone", 1}, {"ada-macbook", 1}, {"ada-pixel", 1}, {"ada-server", 1}},
         {"mac"}},
        {[&] { filterOwn(manager); }, "plain again", {{"ada-macbook", 2}}, {}},
        {[&] { filterOwn(manager); }, "plain once more", {}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        // Cleared before the step, so the comparison sees that step's notifications alone; an
        // empty map means no row was notified.
        notified.clear();
        step.step();
        EXPECT_EQ(notified, step.notified);
        // Index 2 is ada-macbook, by the order checked against kOwnDevices above.
        EXPECT_EQ(marked(rows[2]->deviceName.get()), step.macbookMarks);
    }
}

// searchTerms is static and depends on nothing but its argument, so this needs neither the fixture
// nor a running process.
TEST(SearchTerms, TrimLowerCaseAndSplitAtSpacesOnly) {
    struct Case {
        std::string typed;
        std::vector<std::string> terms;
    };
    // The double tab leaves an empty piece that has to be dropped, and "ÉCOLE" needs a case
    // mapping that goes beyond ASCII.
    const std::vector<Case> cases{
        {" mac ", {"mac"}},
        {"Work Mac", {"work", "mac"}},
        {"a\t\tb", {"a", "b"}},
        {"   ", {}},
        // Line breaks are no white space here: they stay inside the term.
        {"a\nb", {"a\nb"}},
        {"ÉCOLE", {"école"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkiffManager::searchTerms(c.typed), c.terms) << c.typed;
    }
}

// Three files to the Mac: one arrives, one is there already (409, counts as arrived) and the
// stand-in refuses to store the third (500).
TEST_F(ManagerWithNetext, PartlyFailedSendIsSentTwoOfThreeAndTheTargetComesFirstNextTime) {
    const fs::path inbox = dir.path() / "inbox";
    fs::create_directories(inbox / kMacID);
    // The stored text differs from the "two" that is sent, so the check after the send can tell
    // whether the copy in the inbox was overwritten.
    bmtest::writeFile(inbox / kMacID / "two.txt", "the first copy");
    auto netext = start({"--fault", "file-put/three.txt=500"});

    auto manager = setUpManager(contextOf({
        ek::NSItemProvider::forFile(file("one.txt", "one")),
        ek::NSItemProvider::forFile(file("two.txt", "two")),
        ek::NSItemProvider::forFile(file("three.txt", "three")),
    }));
    const auto& model = *manager->viewModel;
    ASSERT_EQ(model.setupState->stateCase(), SkiffSetupState::Case::complete);
    ASSERT_EQ(model.files->size(), 3u);

    // Keeps its own reference to the row, so its target stays available whatever happens to the
    // result list.
    std::shared_ptr<SkiffTargetViewModel> mac;
    for (const auto& row : model.searchResults.get()[0].targetViewModels) {
        if (row->rawDeviceName == "ada-macbook") mac = row;
    }
    ASSERT_TRUE(mac);
    std::shared_ptr<SkiffSender> sender;
    // Runs on the main actor, where the senders live. The coroutine refers to its captures through
    // the lambda object, so tap must stay alive until runOnMain has finished.
    auto tap = [&]() -> boost::asio::awaitable<void> {
        sender = manager->sender(mac->target);
        EXPECT_EQ(manager->sender(mac->target), sender) << "one sender per target";
        sender->scheduleSend(sender->approvalCompletion(mac->target));
        co_return;
    };
    runOnMain(tap());
    // Waits for either end state, so that a send that fails outright is reported at once instead
    // of using up the whole waiting time.
    ASSERT_TRUE(serveMainUntil([&] {
        const auto c = sender->sendStatus->statusCase();
        return c == SkiffSendStatus::Case::sent || c == SkiffSendStatus::Case::failure;
    }));
    const auto* sent = sender->sendStatus->getIf<SkiffSendStatus::Sent>();
    ASSERT_TRUE(sent) << sender->sendStatus->description();
    // One file stored plus one already there makes 2; the refused third counts only towards the
    // total.
    EXPECT_EQ(sent->count, 2);
    EXPECT_EQ(sent->of, 3);
    EXPECT_EQ(bmtest::readFile(inbox / kMacID / "one.txt"), "one");
    EXPECT_EQ(bmtest::readFile(inbox / kMacID / "two.txt"), "the first copy");
    EXPECT_FALSE(fs::exists(inbox / kMacID / "three.txt"));

    // Returns a copy of the timestamps, so the test doesn't hold a reference to main-actor state.
    auto timestamps = []() -> boost::asio::awaitable<std::unordered_map<std::string, double>> {
        co_return SkiffUsageTracker::shared().timestamps();
    };
    EXPECT_EQ(runOnMain(timestamps()).count(kMacID), 1u);

    // The next sheet lists the Mac first, apart from the section, and still counts it.
    auto next = setUpManager(oneFile());
    const auto& again = *next->viewModel;
    ASSERT_EQ(again.setupState->stateCase(), SkiffSetupState::Case::complete);
    EXPECT_EQ(names(again.recentTargets.get()), std::vector<std::string>{"ada-macbook"});
    ASSERT_EQ(again.searchResults->size(), 1u);
    EXPECT_EQ(names(again.searchResults.get()[0].targetViewModels),
              (std::vector<std::string>{"ada-desktop", "ada-iphone", "ada-pixel", "ada-server"}));
    // Four devices in the section and one recent row: being recent doesn't take a device out of
    // the count.
    EXPECT_EQ(again.nodeCount(SkiffTargetOwnership::selfOwned), 5);

    // Recent rows match by their own texts only, never by the owner's name.
    search(next, "mac");
    EXPECT_EQ(names(again.recentTargets.get()), std::vector<std::string>{"ada-macbook"});
    // The Mac is the only match and it is now a recent row, so no section is left to list.
    EXPECT_TRUE(again.searchResults->empty());
    search(next, "example");
    EXPECT_TRUE(again.recentTargets->empty());
    EXPECT_EQ(again.searchResults->size(), 1u);
}

TEST_F(ManagerWithNetext, FewerFilesThanItemsAreUsedAndLogged) {
    LogCapture capture;
    auto netext = start();
    // A folder takes the place of one of the three attachments and yields no file, which makes the
    // loaded count 2 while the expected count stays 3.
    fs::create_directories(dir.path() / "folder");
    auto manager = setUpManager(contextOf({
        ek::NSItemProvider::forFile(file("a.txt", "a")),
        ek::NSItemProvider::forFile(dir.path() / "folder"),
        ek::NSItemProvider::forFile(file("b.txt", "b")),
    }));
    const auto& model = *manager->viewModel;
    // Reaching complete shows that a shortfall is not an error, in line with its being logged at
    // info level.
    ASSERT_EQ(model.setupState->stateCase(), SkiffSetupState::Case::complete);
    EXPECT_EQ(model.files->size(), 2u);
    EXPECT_EQ(model.expectedFileCount.get(), 3);
    EXPECT_EQ(generalLines(capture, OSLogType::info),
              std::vector<std::string>{"Only (2) out of 3 files loaded"});
}

// Each row of the table breaks a different part of the set-up. In all of them the target lists and
// counts must stay empty, and a line at error level must name the problem.
TEST_F(ManagerWithNetext, SetupFailuresEndInTheirStates) {
    enum class Context { oneFile, none };
    struct Case {
        std::string name;
        bool netext;
        std::vector<std::string> netextArgs;
        Context context;
        SkiffSetupState::Case state;
        // Absent where the platform decides: the connection to a missing service fails
        // asynchronously, so the files may or may not be loaded by then.
        std::optional<std::size_t> files;
        // The beginning of the last error line with the general tag.
        std::string lastErrorLine;
    };
    // The last case ends in complete although nothing is listed: a failed profile request is
    // logged but doesn't fail the set-up, so the log line is the only trace of it.
    const std::vector<Case> cases{
        {"network extension not reachable",
         false,
         {},
         Context::oneFile,
         SkiffSetupState::Case::targetLoadingFailed,
         std::nullopt,
         "No targets loaded"},
        {"no extension context",
         true,
         {},
         Context::none,
         SkiffSetupState::Case::fileLoadingFailed,
         0,
         "No files loaded. No extension context."},
        {"file targets failing",
         true,
         {"--fault", "file-targets=500"},
         Context::oneFile,
         SkiffSetupState::Case::targetLoadingFailed,
         1,
         "No targets loaded: localAPIStatusError(status: 500"},
        {"profile failing",
         true,
         {"--fault", "profiles/current=500"},
         Context::oneFile,
         SkiffSetupState::Case::complete,
         1,
         "Failed to fetch self-user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, but these cases share one test. Calling it
        // again keeps one case's credentials and profile from reaching the next.
        SetUp();
        // A fresh capture for each case, so the last error line checked below can't come from an
        // earlier one.
        LogCapture capture;
        // A null pointer means that no process is started for this case, which leaves the manager
        // without a service to connect to.
        auto netext = c.netext ? start(c.netextArgs) : nullptr;
        auto manager = setUpManager(c.context == Context::none ? nullptr : oneFile());
        const auto& model = *manager->viewModel;
        EXPECT_EQ(model.setupState->stateCase(), c.state);
        if (c.files) {
            EXPECT_EQ(model.files->size(), *c.files);
        }
        EXPECT_TRUE(model.searchResults->empty());
        EXPECT_TRUE(model.recentTargets->empty());
        EXPECT_TRUE(model.nodeCounts.empty());

        // The state alone doesn't show the cause, so the stored exception is rethrown below to
        // check its type.
        const auto error = model.setupState->error();
        switch (c.state) {
            case SkiffSetupState::Case::fileLoadingFailed:
                try {
                    std::rethrow_exception(error);
                } catch (const FileLoadError& e) {
                    EXPECT_EQ(e.errorCase(), FileLoadError::Case::noExtensionContext);
                } catch (...) {
                    ADD_FAILURE() << "not a FileLoadError";
                }
                break;
            case SkiffSetupState::Case::targetLoadingFailed:
                try {
                    std::rethrow_exception(error);
                } catch (const LocalAPIError& e) {
                    // Both kinds of failure end in targetLoadingFailed. With a running process the
                    // error must come from the API's answer, without one from the connection.
                    EXPECT_TRUE(c.netext) << e.description();
                } catch (const XPCBridgeError& e) {
                    EXPECT_FALSE(c.netext) << e.description();
                } catch (...) {
                    ADD_FAILURE() << "neither a LocalAPIError nor an XPCBridgeError";
                }
                break;
            default:
                EXPECT_FALSE(error);
        }
        const auto lines = generalLines(capture, OSLogType::error);
        ASSERT_FALSE(lines.empty());
        // rfind with position 0 can match only at the very start, so this is a prefix test. Only
        // the last line is compared, since others may have been logged before it.
        EXPECT_EQ(lines.back().rfind(c.lastErrorLine, 0), 0u) << testing::PrintToString(lines);
    }
}

}  // namespace
