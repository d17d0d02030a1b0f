// The sheet's views through the inspection interface, against a real bm-netext: every set-up
// state, the list and its search bar, each send status of a row, the header's controls and the
// info popover with its links. Snapshots of the main states, light and dark, go to the build
// folder (snapshots/).

#include <stdlib.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BMDesign/Color.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/workspace/NSWorkspace.h"
#include "share/targets/SkiffUsageTracker.h"
#include "share/views/SkiffLinks.h"
#include "share/views/SkiffView.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ek = platform::extensionkit;
namespace concurrency = platform::concurrency;
using namespace platform::ui;
using netexttest::NetextProcess;
using platform::foundation::NSLocalizedString;

// A function-local static, because the initialiser of environmentSet needs the directory: it is
// created on the first call, whatever the order of the other globals.
const fs::path& scratch() {
    static bmtest::TemporaryDirectory dir{"bm-sheet-views"};
    return dir.path();
}
// Before anything reads them: preferences, temporary files and the links' recorder.
const bool environmentSet = [] {
    ::setenv("BM_PREFERENCES_DIR", (scratch() / "prefs").c_str(), 1);
    ::setenv("BM_TMPDIR", (scratch() / "tmp").c_str(), 1);
    // A shell script takes the browser's place: it appends its first argument as a line to
    // links.txt, which the test of the header's links reads back.
    const fs::path recorder = scratch() / "record-link";
    bmtest::writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                    (scratch() / "links.txt").string() + "'\n");
    // The script is started as a program, so it needs the execute permission.
    fs::permissions(recorder, fs::perms::owner_all);
    ::setenv(NSWorkspace::programVariable, recorder.c_str(), 1);
    // The value carries no meaning; initialising the constant is what gets the settings made
    // before the tests run.
    return true;
}();

// BM_SNAPSHOT_DIR is a macro that the build has to define as a string.
const fs::path snapshots = fs::path(BM_SNAPSHOT_DIR);

// All files become attachments of a single extension item. An empty list still gives a request
// with one item, which is how a test reaches "complete with no files"; a null context is a
// different case.
std::shared_ptr<ek::NSExtensionContext> contextWith(std::vector<fs::path> files) {
    auto item = std::make_shared<ek::NSExtensionItem>();
    std::vector<std::shared_ptr<ek::NSItemProvider>> providers;
    for (const auto& f : files) providers.push_back(ek::NSItemProvider::forFile(f));
    item->attachments = std::move(providers);
    return std::make_shared<ek::NSExtensionContext>(std::vector<std::any>{item});
}

// A sheet as the principal controller shows it, in the nib's 400 × 480 points.
struct Sheet {
    // Declared before the inspector and therefore destroyed after it, so the manager is still
    // there while the views are taken down.
    std::shared_ptr<SkiffManager> manager;
    std::unique_ptr<ViewHarness> inspector;

    ViewHarness& operator*() { return *inspector; }
    ViewHarness* operator->() { return inspector.get(); }

    // Failures count as settled too, so a test still has to check which state it got.
    bool settled() const {
        return manager->viewModel->setupState->stateCase() != SkiffSetupState::Case::inprogress;
    }
    void waitForSetUp() {
        // On a timeout the fatal assertion leaves this helper alone; the calling test goes on with
        // the failure recorded.
        ASSERT_TRUE(inspector->pumpUntil([this] { return settled(); }, 60));
        inspector->advance(1);  // the cross-fade
    }
    bool shows(const std::string& text) { return inspector->findOptional(byText(text)).has_value(); }
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (const auto& v : inspector->findAll(byType("TargetView"))) {
            // Takes the first Text of each row, which is the name as long as no other text comes
            // before it in the row's body.
            names.push_back(v.find(byType("Text")).text());
        }
        return names;
    }
    // Types into the search field, showing the bar first when it is hidden; waits for the list.
    void search(const std::string& text) {
        if (!inspector->findOptional(byType("TextField"))) {
            inspector->find(bySymbol("magnifyingglass")).tap();
            inspector->advance(1);
        }
        auto field = inspector->find(byType("TextField"));
        field.tap();
        // Selects the old content so that the committed text replaces it; otherwise "mac" typed
        // after "ada" would be added to it.
        inspector->pressKey(KeyEvent{.key = "a", .control = true});
        inspector->host().commitText(text);
        settle();
    }
    void settle() {
        // The refreshes run on the manager's actor while the harness serves the main executor they
        // return to. The count is shared by all sheets, so another sheet's refresh would be waited
        // for as well.
        inspector->pumpUntil([] { return SkiffView::refreshesInFlight() == 0; }, 30);
        // Time for the new lists to be drawn and for the quarter-second fades to end.
        inspector->advance(1);
    }
};

Sheet makeSheet(std::shared_ptr<ek::NSExtensionContext> context,
                ColorScheme scheme = ColorScheme::light) {
    // The manager's initialiser runs on the main actor, which the inspector serves.
    auto made = std::make_shared<std::shared_ptr<SkiffManager>>();
    // The result goes into a shared slot owned by the coroutine too, so it can still be written if
    // this function has already returned.
    concurrency::detach(concurrency::mainExecutor(),
                        [made, context]() -> boost::asio::awaitable<void> {
                            *made = co_await SkiffManager::create(context,
                                                                  LocalAPIClientImpl::shared());
                        });
    {
        // The sheet's view needs a finished manager, but creating one needs a served main
        // executor. This tiny harness with an empty view does nothing but serve it, and is gone
        // before the real one is made.
        ViewHarness boot(EmptyView(), Size{1, 1});
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(boot.pumpUntil([made] { return *made != nullptr; }, 30));
    }
    Sheet sheet;
    sheet.manager = *made;
    sheet.inspector = std::make_unique<ViewHarness>(
        View(SkiffView(sheet.manager)), Size{400, 480},
        ViewHarness::Options{.colorScheme = scheme, .scale = 2});
    sheet.inspector->render();
    return sheet;
}

// The system reported as 15.1 while it lives.
struct LaterSystem {
    platform::foundation::ProcessInfo& info = platform::foundation::ProcessInfo::processInfo();
    // Initialised from info, so it has to be declared after it, and it is read before the
    // constructor's body changes the version.
    platform::foundation::OperatingSystemVersion was = info.operatingSystemVersion();
    LaterSystem() { info.setOperatingSystemVersion({15, 1, 0}); }
    // Runs also when an ASSERT leaves the test early, so the later tests do not see 15.1.
    ~LaterSystem() { info.setOperatingSystemVersion(was); }
};

// The sheet as it is now, in light and in dark ("list-light.png", "list-dark.png").
void snapshot(Sheet& sheet, const std::string& name) {
    fs::create_directories(snapshots);
    // The loop ends on dark, so the sheet's own scheme is kept here and set again afterwards;
    // later checks compare colours resolved for it.
    const ColorScheme shown = sheet->host().colorScheme();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        sheet->host().setColorScheme(scheme);
        sheet->render();
        sheet->writePNG(snapshots / (name + (scheme == ColorScheme::dark ? "-dark" : "-light") + ".png"));
    }
    sheet->host().setColorScheme(shown);
    // Draws once more, so that checks after the snapshot do not read dark colours.
    sheet->render();
}

class SheetViews : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tracker is shared by the whole process. Without the reset, a device used in one test
        // could turn up as a recent target in the next and change the order of its rows.
        SkiffUsageTracker::shared().setTimestampsData({});
        // Tests start network processes of their own, so the user and the credential fetcher kept
        // by the shared client are dropped in between.
        LocalAPIClientImpl::shared()->currentUserCache.remove();
        LocalAPIClientImpl::shared()->credentialFetcher.reset();
        fs::create_directories(dir.path() / "shared");
        notes = dir.path() / "shared" / "Meeting notes.txt";
        bmtest::writeFile(notes, "Agenda\n");
        std::error_code ec;
        // The record of opened links starts empty. The overload with an error code does not throw,
        // and most tests never create the file.
        fs::remove(scratch() / "links.txt", ec);
    }
    // The returned object owns the process, so a test keeps it in a local for as long as its sheet
    // needs answers. The extra arguments come after the inbox, which lies in the test's own
    // directory.
    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--inbox", (dir.path() / "inbox").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }

    // gtest constructs a new fixture for each test, so each one gets a new directory with its own
    // inbox and shared files.
    bmtest::TemporaryDirectory dir{"bm-sheet-views-test"};
    fs::path notes;
};

// The order of the blocks matters: the first network process ends with its block, the second block
// needs none to be running, and the process started after it serves the last two.
TEST_F(SheetViews, EachSetUpStateShowsItsBlockUnderTheHeader) {
    const std::string oops = NSLocalizedString(SkiffView::fileLoadingFailedText);
    {
        SCOPED_TRACE("loading: the answers are slow");
        // With answers held back for 3000 ms, set-up must still be in progress after the half
        // second below.
        auto netext = start({"--delay-ms", "3000"});
        auto sheet = makeSheet(contextWith({notes}));
        sheet->advance(0.5);
        EXPECT_TRUE(sheet.shows(NSLocalizedString("Loading...")));
        EXPECT_TRUE(sheet->findOptional(byType("ProgressView")));
        EXPECT_EQ(sheet->find(byType("HeaderView")).find(byType("Text")).text(),
                  sheet.manager->viewModel->title())
            << "the header is there in every state";
        snapshot(sheet, "loading");
    }
    {
        SCOPED_TRACE("target loading failed: no network extension to talk to");
        auto sheet = makeSheet(contextWith({notes}));
        sheet.waitForSetUp();
        auto text = sheet->find(byText(NSLocalizedString(SkiffView::targetLoadingFailedText)));
        // The two failure texts also differ in alignment: this one is centred, the one about files
        // is leading.
        EXPECT_EQ(text.environment().multilineTextAlignment, TextAlignment::center);
        EXPECT_FALSE(sheet->findOptional(byType("ScrollView")));
        snapshot(sheet, "target-loading-failed");
    }
    auto netext = start();
    {
        SCOPED_TRACE("file loading failed: no request at all");
        auto sheet = makeSheet(nullptr);
        sheet.waitForSetUp();
        auto text = sheet->find(byText(oops));
        EXPECT_EQ(text.environment().multilineTextAlignment, TextAlignment::leading);
    }
    {
        SCOPED_TRACE("complete with no files: the same text, and no search bar even when asked");
        auto sheet = makeSheet(contextWith({}));
        sheet.waitForSetUp();
        EXPECT_TRUE(sheet.shows(oops));
        sheet->find(bySymbol("magnifyingglass")).tap();
        sheet->advance(1);
        // The tap does set the toggle, but the bar is one of the list's views, and those are not
        // built without files.
        EXPECT_FALSE(sheet->findOptional(byType("TextField")));
        // With no files the header shows a warning symbol as its icon, and its second text, the
        // summary, is empty.
        EXPECT_EQ(sheet->find(bySymbol("exclamationmark.triangle")).type(), "Image");
        EXPECT_EQ(sheet->find(byType("HeaderView")).findAll(byType("Text"))[1].text(), "");
    }
}

TEST_F(SheetViews, TheListSearchesAndTheBarClearsAndHides) {
    auto netext = start();
    auto sheet = makeSheet(contextWith({notes}));
    sheet.waitForSetUp();
    EXPECT_TRUE(sheet.shows("Ada Example"));
    // Compares whole vectors, so the order of the rows is checked along with their names.
    EXPECT_EQ(sheet.rowNames(), (std::vector<std::string>{"ada-desktop", "ada-iphone", "ada-macbook",
                                                          "ada-pixel", "ada-server"}));
    EXPECT_FALSE(sheet->findOptional(byType("TextField"))) << "the bar starts hidden";
    snapshot(sheet, "list");

    // Showing the bar does not search; the glyph turns blue while it is shown.
    const RGBA secondary = sheet->find(bySymbol("magnifyingglass")).color();
    sheet->find(bySymbol("magnifyingglass")).tap();
    sheet->advance(1);
    EXPECT_TRUE(sheet->findOptional(byType("TextField")));
    EXPECT_EQ(sheet->find(bySymbol("magnifyingglass")).color(),
              BMDesign::Color::blue500().resolve(ColorScheme::light));
    // Backs up the check above: had the glyph been blue from the start, comparing it with blue500
    // alone would pass without any change.
    EXPECT_NE(secondary, sheet->find(bySymbol("magnifyingglass")).color());
    // searchVisibilityChanged() returns at once when the bar becomes visible, so no refresh may be
    // under way.
    EXPECT_EQ(SkiffView::refreshesInFlight(), 0);

    sheet.search("mac");
    EXPECT_EQ(sheet.rowNames(), std::vector<std::string>{"ada-macbook"});
    EXPECT_TRUE(sheet->findOptional(bySymbol("xmark.circle.fill"))) << "clear button";
    snapshot(sheet, "search");

    // The clear button empties the field and lists everything again.
    sheet->find(bySymbol("xmark.circle.fill")).tap();
    // The tap writes an empty string through the binding, and the field's change handler starts
    // the refresh that is waited for here.
    sheet.settle();
    EXPECT_EQ(sheet->find(byType("TextField")).text(), "");
    EXPECT_EQ(sheet.rowNames().size(), 5u);
    EXPECT_FALSE(sheet->findOptional(bySymbol("xmark.circle.fill")));

    // Blanks only: no search text, no clear button, the unfiltered list.
    sheet.search("   ");
    // hasSearchText() trims blanks, so three spaces take the path through filter() and all 5 rows
    // stay.
    EXPECT_FALSE(sheet->findOptional(bySymbol("xmark.circle.fill")));
    EXPECT_EQ(sheet.rowNames().size(), 5u);

    // Nothing matches: the generic no-results text, under the bar.
    sheet.search("zzz");
    EXPECT_TRUE(sheet.shows(NSLocalizedString("sk_noResults")));
    // The bar has to stay above the empty view, or the text that found nothing could not be
    // changed.
    EXPECT_TRUE(sheet->findOptional(byType("TextField")));
    snapshot(sheet, "no-results");

    // Hiding the bar clears the text and lists everything again; showing it again is empty.
    sheet->find(bySymbol("magnifyingglass")).tap();
    // This refresh comes from searchVisibilityChanged(), which clears "zzz" itself.
    sheet.settle();
    EXPECT_FALSE(sheet->findOptional(byType("TextField")));
    EXPECT_EQ(sheet.rowNames().size(), 5u);
    sheet->find(bySymbol("magnifyingglass")).tap();
    sheet->advance(1);
    // Shows that the text was cleared in the state and not merely hidden along with the bar.
    EXPECT_EQ(sheet->find(byType("TextField")).text(), "");
}

// The stretches of a list text drawn white on blue.
std::vector<std::string> shownMarks(const InspectedView& text) {
    std::vector<std::string> out;
    // Keeps the runs that have a background, in the order of the text: "ada-macbook" searched with
    // "ada mac" gives "ada" and "mac", without the hyphen between them.
    for (const auto& run : text.node().as<detail::TextDesc>().text.runs()) {
        if (run.background) out.push_back(run.string);
    }
    return out;
}

// Each keystroke shows the new marks of the rows whose marks changed, next to rows that kept
// theirs, and a new filter's marks in the section title over the very same rows.
TEST_F(SheetViews, EachKeystrokeShowsTheMarksOfItsTerms) {
    auto netext = start();
    auto sheet = makeSheet(contextWith({notes}));
    sheet.waitForSetUp();
    auto nameOf = [&](const std::string& name) {
        // The row is looked up anew on each call, so every check reads the tree as it is after the
        // latest search.
        return sheet->find([&](const InspectedView& v) {
                        return v.type() == "TargetView" && !v.findAll(byText(name)).empty();
                    })
            .find(byType("Text"));
    };
    using Marks = std::vector<std::string>;
    // Each step replaces the whole content of the field. The last one repeats the first, so marks
    // have to return after a step that had moved them to the title.
    const struct {
        std::string typed;
        Marks desktop;
        Marks macbook;
        Marks title;
    } steps[] = {
        {"ada", {"ada"}, {"ada"}, {"Ada"}},
        {"ada mac", {"ada"}, {"ada", "mac"}, {"Ada"}},
        // The owner's name matches every row: the same rows, the title marked instead.
        {"example", {}, {}, {"Example"}},
        {"ada", {"ada"}, {"ada"}, {"Ada"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        sheet.search(step.typed);
        // The same five rows remain at every step, even with "ada mac", so nothing but the marks
        // can change. This is where a wrongly reused stack or row would show up.
        EXPECT_EQ(sheet.rowNames().size(), 5u);
        EXPECT_EQ(shownMarks(nameOf("ada-desktop")), step.desktop);
        EXPECT_EQ(shownMarks(nameOf("ada-macbook")), step.macbook);
        // A mark keeps the spelling of the title: "ada" is typed and "Ada" is marked.
        EXPECT_EQ(shownMarks(sheet->find(byType("SectionHeader")).find(byType("Text"))), step.title);
    }
    // Cleared: every text plain again.
    sheet->find(bySymbol("xmark.circle.fill")).tap();
    sheet.settle();
    // Marks have to go from rows that never left the list.
    EXPECT_TRUE(shownMarks(nameOf("ada-macbook")).empty());
    EXPECT_TRUE(shownMarks(sheet->find(byType("SectionHeader")).find(byType("Text"))).empty());
}

// A status cell follows every change of its sender's status, also one within the same case.
TEST_F(SheetViews, TheStatusCellFollowsChangesWithinACase) {
    auto netext = start();
    auto sheet = makeSheet(contextWith({notes}));
    sheet.waitForSetUp();
    // at() throws if set-up listed no section or row, where plain indexing would read past the
    // end.
    const auto& row = sheet.manager->viewModel->searchResults.get().at(0).targetViewModels.at(0);
    // The manager hands out the sender that the row already observes, so a status set here reaches
    // the drawn cell.
    auto sender = sheet.manager->sender(row->target);
    auto cellShows = [&](const std::string& text) {
        // find() gives the first cell, which belongs to the first row, the one whose sender is
        // changed here.
        return sheet->find(byType("SkiffSendProgressView")).findAll(byText(text)).size() == 1;
    };
    // From 2 of 3 to 1 of 3 the count changes alone, and from there to 1 of 4 the total alone. A
    // comparison of the case, or of just one of the numbers, would leave an old text in the cell.
    for (const auto& [count, of] : {std::pair{2, 3}, std::pair{1, 3}, std::pair{1, 4}}) {
        sender->sendStatus = SkiffSendStatus::sent(count, of);
        sheet->advance(0.5);
        EXPECT_TRUE(cellShows("Sent " + std::to_string(count) + " of " + std::to_string(of)));
    }
    // Two failures that differ in nothing but the reason, whose label looks the same; the tooltip
    // has to tell them apart.
    for (const std::string reason : {"The device went offline", "The disk is full"}) {
        sender->sendStatus = SkiffSendStatus::failure(reason);
        sheet->advance(0.5);
        sheet->find(byType("SkiffSendProgressView")).find(byText(NSLocalizedString("sk_sendFailed"))).hover(true);
        // The tooltip appears after a delay, so the pointer rests on the label for 1.5 seconds.
        sheet->advance(1.5);
        EXPECT_EQ(sheet->host().tooltip(), reason);
        // Ends the hover, so the next reason has to come from a new one.
        sheet->find(byType("SkiffSendProgressView")).find(byText(NSLocalizedString("sk_sendFailed"))).hover(false);
    }
}

TEST_F(SheetViews, WithoutOwnDevicesTheEmptyListSaysWhatToDoAndLinksTheGuide) {
    // The demo crewnet without the user's own devices.
    auto demo = nlohmann::json::parse(
        platform::process::runToCompletion(BM_NETEXT_PROGRAM, {"--print-demo"}).standardOutput);
    nlohmann::json others = nlohmann::json::array();
    for (const auto& d : demo["devices"]) {
        // The sheet starts with the self-owned filter, and its count has to be 0 for the advice to
        // appear; the devices of other users stay in the file.
        if (d["Node"]["User"] != 1001) others.push_back(d);
    }
    demo["devices"] = others;
    bmtest::writeFile(dir.path() / "crewnet.json", demo.dump());
    auto netext = start({(dir.path() / "crewnet.json").string()});
    auto sheet = makeSheet(contextWith({notes}));
    sheet.waitForSetUp();
    EXPECT_TRUE(sheet.shows(NSLocalizedString("sk_noDevices")));
    EXPECT_TRUE(sheet.shows(NSLocalizedString("sk_noDevicesNote")));
    snapshot(sheet, "no-devices");
    sheet->find(byText(NSLocalizedString("sk_learnmore"))).tap();
    // This link is reported by the harness itself, unlike those of the info popover, which reach
    // the recording script.
    EXPECT_EQ(sheet->openedURLs(),
              std::vector<std::string>{skifflinks::quickstartURL().absoluteString()});
    // With a search text, the generic text even though there are no devices at all.
    sheet.search("ada");
    // The count is still 0, so here the search text alone selects the generic wording, the second
    // half of the condition in NoResultsView::body().
    EXPECT_TRUE(sheet.shows(NSLocalizedString("sk_noResults")));
    EXPECT_FALSE(sheet.shows(NSLocalizedString("sk_noDevices")));
}

TEST_F(SheetViews, ARecentTargetHasItsOwnSectionAboveTheOthers) {
    auto netext = start();
    {
        auto first = makeSheet(contextWith({notes}));
        first.waitForSetUp();
        first->findText("ada-macbook").tap();
        // The send has to finish before the block ends and takes the first sheet with it.
        ASSERT_TRUE(first->pumpUntil([&] { return first.shows(NSLocalizedString("sk_sentAll")); }, 60));
    }
    // The use of the device outlives the first sheet, and this second one picks it up during its
    // set-up.
    auto sheet = makeSheet(contextWith({notes}));
    sheet.waitForSetUp();
    auto headers = sheet->findAll(byType("SimpleSectionHeader"));
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].find(byType("Text")).text(), NSLocalizedString("skiffRecentlyUsedHeader"));
    EXPECT_EQ(sheet.rowNames().front(), "ada-macbook");
    // Still 5 rows: the recent device has moved out of its owner's section and is not listed
    // twice.
    EXPECT_EQ(sheet.rowNames().size(), 5u);
    // y grows downwards, so the smaller value is the higher header.
    EXPECT_LT(headers[0].frame().minY(), sheet->findText("Ada Example").frame().minY());
    snapshot(sheet, "recents");

    // Only the recent device matches: the recently used section alone, no empty-list view.
    sheet.search("macbook");
    EXPECT_EQ(sheet.rowNames(), std::vector<std::string>{"ada-macbook"});
    // The one match is listed as recent, so the owner's section has no rows left and its header
    // goes too. The empty view must stay away, because the test for an empty list also looks at
    // the recent targets.
    EXPECT_FALSE(sheet.shows("Ada Example"));
    EXPECT_FALSE(sheet.shows(NSLocalizedString("sk_noResults")));
}

TEST_F(SheetViews, EachSendStatusHasItsCellAndItsHoverHighlight) {
    auto netext = start();
    // The green and the orange are resolved for a scheme, so the colours are checked in both.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        auto sheet = makeSheet(contextWith({notes}), scheme);
        sheet.waitForSetUp();
        auto rowOf = [&](const std::string& name) {
            return sheet->find([&](const InspectedView& v) {
                return v.type() == "TargetView" && !v.findAll(byText(name)).empty();
            });
        };
        auto senderOf = [&](const std::string& name) {
            for (const auto& section : sheet.manager->viewModel->searchResults.get()) {
                for (const auto& row : section.targetViewModels) {
                    if (row->rawDeviceName == name) return sheet.manager->sender(row->target);
                }
            }
            // A name that is not listed gives a null sender, which the callers below dereference
            // at once; the names have to match the demo devices.
            return std::shared_ptr<SkiffSender>();
        };
        // The hover highlight: the overlay's fill, clear unless the row can send.
        auto highlight = [&](const std::string& name) {
            rowOf(name).hover(true);
            sheet->advance(0.5);
            auto tint = rowOf(name).findAll(byType("RoundedRectangle"));
            // -1 stands for a missing overlay, so the checks for 0 below pass with a clear overlay
            // and fail when there is none.
            const double alpha = tint.empty() ? -1 : tint.front().color().alpha;
            rowOf(name).hover(false);
            return alpha;
        };
        // The statuses are set directly on the senders, one per row, so that five different cells
        // can be seen together without a real send.
        senderOf("ada-desktop")->sendStatus = SkiffSendStatus::sending(0.4);
        senderOf("ada-iphone")->sendStatus = SkiffSendStatus::sent(3, 3);
        senderOf("ada-macbook")->sendStatus = SkiffSendStatus::sent(2, 3);
        senderOf("ada-pixel")->sendStatus = SkiffSendStatus::pending();
        senderOf("ada-server")->sendStatus =
            SkiffSendStatus::failure("None of the files could be sent: Meeting notes.txt");
        sheet->advance(1);
        if (scheme == ColorScheme::light) snapshot(sheet, "statuses");

        EXPECT_FALSE(rowOf("ada-desktop").findAll(byType("ProgressView")).empty());
        // statusPart() caps the width of the bar, which would otherwise take what space the row
        // offers.
        EXPECT_LE(rowOf("ada-desktop").find(byType("ProgressView")).frame().width(), 80);
        const RGBA green = BMDesign::Color::bmgreen().resolve(scheme);
        const RGBA orange = BMDesign::Color::bmorange().resolve(scheme);
        EXPECT_EQ(rowOf("ada-iphone").find(byText(NSLocalizedString("sk_sentAll"))).color(), green);
        EXPECT_EQ(rowOf("ada-iphone").find(bySymbol("checkmark")).color(), green);
        EXPECT_EQ(rowOf("ada-macbook").find(byText("Sent 2 of 3")).color(), orange);
        EXPECT_EQ(rowOf("ada-macbook").find(bySymbol("exclamationmark.triangle")).color(), orange);
        EXPECT_FALSE(rowOf("ada-pixel").findAll(byText(NSLocalizedString("sk_waiting"))).empty());
        EXPECT_EQ(rowOf("ada-server").find(byText(NSLocalizedString("sk_sendFailed"))).color(), orange);

        EXPECT_EQ(highlight("ada-desktop"), 0) << "sending: no highlight";
        EXPECT_EQ(highlight("ada-pixel"), 0) << "pending: no highlight";
        EXPECT_GT(highlight("ada-iphone"), 0) << "sent: highlight";
        EXPECT_GT(highlight("ada-server"), 0) << "failure: highlight";

        // A tap while sending or waiting does nothing.
        rowOf("ada-pixel").tap();
        sheet->advance(0.2);
        // TargetView::send() returns before it schedules anything, so the status stays as it was
        // set.
        EXPECT_EQ(senderOf("ada-pixel")->sendStatus->statusCase(), SkiffSendStatus::Case::pending);

        // The failure label: tooltip after a hover, popover on a click, no new send.
        auto label = rowOf("ada-server").find(byText(NSLocalizedString("sk_sendFailed")));
        label.hover(true);
        sheet->advance(1.5);
        EXPECT_EQ(sheet->host().tooltip(), "None of the files could be sent: Meeting notes.txt");
        label.tap();
        sheet->advance(0.5);
        ASSERT_EQ(sheet->host().popovers().size(), 1u);
        // Before 15.1 it prefers below and may move; from 15.1 it is held below (checked apart).
        EXPECT_EQ(sheet->host().popovers()[0].anchor->modifier()->as<detail::PopoverModifier>().edge, Edge::bottom);
        // A single Edge is a preference and leaves arrowEdges empty. The branch for 15.1 passes
        // Edges instead, which is checked further down.
        EXPECT_EQ(sheet->host().popovers()[0].anchor->modifier()->as<detail::PopoverModifier>().arrowEdges, Edges::none);
        EXPECT_NEAR(sheet->host().popovers()[0].bubble.minY(),
                    sheet->host().popovers()[0].anchor->frame.maxY() + 13, 0.01);
        // The reason wraps within 260 points, padded 12.
        EXPECT_NEAR(sheet->host().popovers()[0].bubble.width(), 260 + 2 * 12, 1);
        // A failed row may send again, so a click that also reached the row behind the label would
        // have started a send and changed this status.
        EXPECT_EQ(senderOf("ada-server")->sendStatus->statusCase(), SkiffSendStatus::Case::failure);
        if (scheme == ColorScheme::light) snapshot(sheet, "failure-popover");
        // Closed here so that the next count of popovers starts from none.
        sheet->pressKey(KeyEvent{.key = "Escape"});
        sheet->advance(0.5);
        EXPECT_TRUE(sheet->host().popovers().empty());
        if (scheme == ColorScheme::light) {
            // From 15.1 the reason's popover is held below its label.
            LaterSystem later15;
            // The version is read when the label's body runs, and a cell with an equal status is
            // not evaluated again. The new reason makes sure the label is rebuilt under 15.1.
            senderOf("ada-server")->sendStatus = SkiffSendStatus::failure("The device went offline");
            sheet->advance(0.5);
            rowOf("ada-server").find(byText(NSLocalizedString("sk_sendFailed"))).tap();
            sheet->advance(0.5);
            ASSERT_EQ(sheet->host().popovers().size(), 1u);
            EXPECT_EQ(sheet->host().popovers()[0].anchor->modifier()->as<detail::PopoverModifier>().arrowEdges, Edges::bottom);
            sheet->pressKey(KeyEvent{.key = "Escape"});
            sheet->advance(0.5);
        }

        // Five rows cannot hold all seven looks of the cell at once, so two of them now take the
        // remaining ones.
        senderOf("ada-server")->sendStatus = SkiffSendStatus::rejected();
        senderOf("ada-iphone")->sendStatus = SkiffSendStatus::notSent();
        sheet->advance(0.5);
        EXPECT_FALSE(rowOf("ada-server").findAll(byText(NSLocalizedString("sk_rejected"))).empty());
        EXPECT_GT(highlight("ada-server"), 0) << "rejected: highlight";
        // Not sent: an empty cell, still one line high.
        EXPECT_TRUE(rowOf("ada-iphone").findAll(bySymbol("checkmark")).empty());
        // The height comes from the hidden line of text in the cell's stack.
        EXPECT_GT(rowOf("ada-iphone").find(byType("SkiffSendProgressView")).frame().height(), 10);
        EXPECT_GT(highlight("ada-iphone"), 0) << "not sent: highlight";
    }
}

TEST_F(SheetViews, TheHeaderControlsAndTheInfoPopoverWithItsLinks) {
    auto netext = start();
    auto sheet = makeSheet(contextWith({notes}));
    sheet.waitForSetUp();
    struct Glyph {
        const char* symbol;
        double size;
        FontWeight weight;
    };
    // The sizes are fractions of the control size of 28 that SkiffView passes: 0.57 * 28 = 15.96,
    // 0.47 * 28 = 13.16 and 0.5 * 28 = 14.
    for (const Glyph& g : {Glyph{"info.circle", 0.57 * 28, FontWeight::regular},
                           Glyph{"magnifyingglass", 0.47 * 28, FontWeight::medium},
                           Glyph{"checkmark", 0.5 * 28, FontWeight::semibold}}) {
        SCOPED_TRACE(g.symbol);
        // Looked up inside the header, because status cells use "info.circle" and "checkmark" too.
        auto glyph = sheet->find(byType("HeaderView")).find(bySymbol(g.symbol));
        EXPECT_NEAR(glyph.font().size(), g.size, 1e-9);
        EXPECT_EQ(glyph.font().resolvedWeight(), g.weight);
    }
    auto header = sheet->find(byType("HeaderView"));
    EXPECT_EQ(header.find(bySymbol("checkmark")).color(), (RGBA{1, 1, 1, 1}));
    EXPECT_EQ(header.find(byType("Circle")).color(),
              BMDesign::Color::blue500().resolve(ColorScheme::light));
    // These controls show a symbol and no text, so the accessibility label is what names them.
    EXPECT_TRUE(sheet->findOptional(byAccessibilityLabel(NSLocalizedString("sk_search"))));
    EXPECT_TRUE(sheet->findOptional(byAccessibilityLabel(sheet.manager->viewModel->actionButtonText)));

    sheet->find(bySymbol("info.circle")).tap();
    sheet->advance(0.5);
    ASSERT_EQ(sheet->host().popovers().size(), 1u);
    EXPECT_TRUE(sheet.shows(NSLocalizedString("sk_info")));
    EXPECT_NEAR(sheet->host().popovers()[0].bubble.width(), 260, 1);
    // It asks for the top edge; the window has no room above the header, so it opens below.
    {
        const auto& info = sheet->host().popovers()[0];
        EXPECT_EQ(info.anchor->modifier()->as<detail::PopoverModifier>().edge, std::optional<Edge>(Edge::top));
        EXPECT_EQ(info.arrowEdge, Edge::top);
        EXPECT_NEAR(info.bubble.minY(), info.anchor->frame.maxY() + 13, 0.01);
    }
    snapshot(sheet, "info");
    sheet->find(byText(NSLocalizedString("sk_learnmore"))).tap();
    sheet->find(byText(NSLocalizedString("sk_feedback"))).tap();
    // One line per tap, in the order of the taps. The expected text has the default host, so the
    // test relies on BM_WEB_LINK_HOST not naming another one.
    EXPECT_EQ(bmtest::readFile(scratch() / "links.txt"),
              "https://brindlemesh.example/docs/features/skiff\n"
              "https://brindlemesh.example/contact/support#support-form\n");
    EXPECT_EQ(sheet->host().popovers().size(), 1u) << "opening a link leaves the popover open";

    // From 15.1 the system chooses the edge: here too below the header.
    LaterSystem later15;
    // A new sheet, so that its header is built entirely under the later version.
    auto later = makeSheet(contextWith({notes}));
    later.waitForSetUp();
    later->find(bySymbol("info.circle")).tap();
    later->advance(0.5);
    ASSERT_EQ(later->host().popovers().size(), 1u);
    const auto& info = later->host().popovers()[0];
    EXPECT_EQ(info.anchor->modifier()->as<detail::PopoverModifier>().edge, std::nullopt);
    EXPECT_NEAR(info.bubble.minY(), info.anchor->frame.maxY() + 13, 0.01);
}

TEST_F(SheetViews, DoneCompletesTheRequestWithNoItems) {
    auto netext = start();
    // The hook runs on the manager's actor: it hands over what was returned atomically.
    auto returned = std::make_shared<std::atomic<int>>(-1);
    // Put together by hand because contextWith() has no parameter for the completion hook.
    auto item = std::make_shared<ek::NSExtensionItem>();
    item->attachments =
        std::vector<std::shared_ptr<ek::NSItemProvider>>{ek::NSItemProvider::forFile(notes)};
    auto context = std::make_shared<ek::NSExtensionContext>(
        std::vector<std::any>{item},
        [returned](const std::vector<std::any>& items) { *returned = int(items.size()); });
    auto sheet = makeSheet(context);
    sheet.waitForSetUp();
    sheet->find(byAccessibilityLabel(sheet.manager->viewModel->actionButtonText)).tap();
    // The tap just detaches the task, so the hook runs some time later. The start value of -1
    // means "not called yet", which keeps it apart from a call with 0 items.
    EXPECT_TRUE(sheet->pumpUntil([&] { return *returned >= 0; }, 30));
    EXPECT_EQ(*returned, 0) << "no items returned";
}

}  // namespace
