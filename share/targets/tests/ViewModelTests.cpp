/*
 * Checks the models behind the share sheet: the file selector, its setup state and a single target
 * row. Selector tests write real files into a temporary directory, because the total size is read
 * from disk, and compare the header texts for different file lists. Row tests connect to the
 * publishers first, then call applyFilter and check which texts were written and where the marks
 * fall.
 */
#include "share/targets/SkiffSelectorViewModel.h"
#include "share/targets/SkiffSetupState.h"
#include "share/targets/SkiffTargetViewModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"
#include "platform/foundation/url/URL.h"
#include "share/targets/tests/TargetsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::foundation::Color;
using platform::foundation::NSAttributedString;
using platform::foundation::NSLocalizedString;
using platform::foundation::stringWithFormat;
using platform::ui::Image;
using targetstest::makeTarget;

// The framework makes a new fixture for each test, so files written by one test do not count in
// another.
class SelectorViewModelTest : public ::testing::Test {
  protected:
    // Writes a real file of the given size next to the model entry. The texts are composed here
    // from the arguments, such as "PDF document - 1500 bytes", and so stay as they are when the
    // file is later deleted.
    SkiffFile file(const std::string& name, std::size_t size, const std::string& type) {
        const auto path = dir / name;
        bmtest::writeFile(path, std::string(size, 'x'));
        SkiffFile made{Image::bitmap(1, 1, {1, 2, 3, 255}, 1.0, Image::Orientation::up, name),
                       name,
                       type + " - " + std::to_string(size) + " bytes",
                       platform::foundation::URL::fileURLWithPath(path.string()),
                       type,
                       std::to_string(size) + " bytes"};
        return made;
    }

    bmtest::TemporaryDirectory dir{"bm-selector"};
};

TEST_F(SelectorViewModelTest, StartsEmptyAndInProgress) {
    SkiffSelectorViewModel model;
    EXPECT_TRUE(model.files->empty());
    EXPECT_EQ(model.expectedFileCount, 0);
    EXPECT_TRUE(model.searchResults->empty());
    EXPECT_TRUE(model.recentTargets->empty());
    EXPECT_EQ(model.setupState->stateCase(), SkiffSetupState::Case::inprogress);
    EXPECT_EQ(model.actionButtonText, NSLocalizedString("actionDone"));
    // A failed lookup returns the key, which would make the comparison above pass without a
    // strings table.
    EXPECT_NE(model.actionButtonText, "actionDone") << "the strings table was not found";

    // Nothing has been counted yet, so a kind with no entry must read as 0.
    for (const auto ownership : SkiffTargetOwnerships::allCases) {
        EXPECT_EQ(model.nodeCount(ownership), 0);
    }
    // Sets one kind only, to show that another still falls back to 0.
    model.nodeCounts[SkiffTargetOwnership::taggedDevice] = 4;
    EXPECT_EQ(model.nodeCount(SkiffTargetOwnership::taggedDevice), 4);
    EXPECT_EQ(model.nodeCount(SkiffTargetOwnership::otherDevice), 0);
}

TEST_F(SelectorViewModelTest, HeaderFollowsTheNumberOfFiles) {
    const auto report = file("report.pdf", 1500, "PDF document");
    // No file, one file and several files each take their own path. One file lends the header its
    // thumbnail, type and size text. Several files are counted and summed: 1500 + 1500 + 3000
    // bytes make 6000, shown as "6 KB" in steps of 1000, not 1024.
    const struct {
        std::vector<SkiffFile> files;
        Image icon;
        std::string title;
        std::string typeDescription;
        std::string subtitle;
    } cases[] = {
        {{},
         Image::systemName("exclamationmark.triangle"),
         NSLocalizedString("sk_noFiles"),
         stringWithFormat(NSLocalizedString("sk_files"), {"0"}),
         ""},
        {{report},
         report.thumbnail,
         stringWithFormat(NSLocalizedString("sk_shareTitle"), {"PDF document"}),
         "PDF document",
         "report.pdf - 1500 bytes"},
        {{report, file("b.txt", 1500, "Plain text"), file("c.png", 3000, "PNG image")},
         Image::systemName("folder"),
         stringWithFormat(NSLocalizedString("sk_shareTitle"),
                          {stringWithFormat(NSLocalizedString("sk_files"), {"3"})}),
         stringWithFormat(NSLocalizedString("sk_files"), {"3"}),
         "6 KB"},
    };
    for (const auto& c : cases) {
        SkiffSelectorViewModel model(c.files);
        EXPECT_EQ(model.icon(), c.icon) << c.files.size();
        EXPECT_EQ(model.title(), c.title) << c.files.size();
        EXPECT_EQ(model.typeDescription(), c.typeDescription) << c.files.size();
        EXPECT_EQ(model.subtitle(), c.subtitle) << c.files.size();
    }
    // The English texts themselves.
    SkiffSelectorViewModel three({report, report, report});
    // Literal English, unlike the table above, so a wrong strings entry is caught too. The same
    // file given three times counts as three.
    EXPECT_EQ(three.title(), "Share 3 files");
    EXPECT_EQ(SkiffSelectorViewModel().title(), "Nothing to share");
}

TEST_F(SelectorViewModelTest, TextsAreWorkedOutOnEveryRead) {
    SkiffSelectorViewModel model;
    int notified = 0;
    // Connected before the assignment below, whose single notification is what gets counted.
    auto connection = model.objectWillChange().connect([&] { ++notified; });
    model.files = {file("a.bin", 2'000'000, "Binary")};
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(model.subtitle(), "a.bin - 2000000 bytes");
    // Changes the stored list in place instead of assigning a new one; 2,000,000 + 500,000 bytes
    // must then read as "2.5 MB" with no explicit refresh.
    model.files.modify([&](auto& files) { files.push_back(file("b.bin", 500'000, "Binary")); });
    EXPECT_EQ(model.subtitle(), "2.5 MB");
    EXPECT_EQ(model.sizeDescription(), "2.5 MB");
    // A file that went away adds nothing.
    std::filesystem::remove(dir / "b.bin");
    // The model still lists both files, but only the 2,000,000 bytes of a.bin are left on disk. A
    // total remembered from the earlier read would still say "2.5 MB".
    EXPECT_EQ(model.sizeDescription(), "2 MB");
    connection.disconnect();
}

TEST(SetupStateTest, CasesCarryTheirError) {
    // One pointer serves all the states below, since exception pointers are equal when they refer
    // to the same exception object, not when their messages match.
    const auto error = std::make_exception_ptr(std::runtime_error("no route"));
    const auto failed = SkiffSetupState::targetLoadingFailed(error);
    EXPECT_EQ(failed.stateCase(), SkiffSetupState::Case::targetLoadingFailed);
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.error(), error);
    // The case name is followed by the exception's own message in brackets; a case without an
    // error, like complete below, has no brackets.
    EXPECT_EQ(failed.description(), "targetLoadingFailed(no route)");
    EXPECT_EQ(SkiffSetupState::fileLoadingFailed(error).description(),
              "fileLoadingFailed(no route)");
    EXPECT_EQ(SkiffSetupState::complete().description(), "complete");
    EXPECT_FALSE(SkiffSetupState::inprogress().failed());
    EXPECT_EQ(failed, SkiffSetupState::targetLoadingFailed(error));
    // The same error under another case is a different state, so both parts count in the
    // comparison.
    EXPECT_NE(failed, SkiffSetupState::fileLoadingFailed(error));
    EXPECT_NE(SkiffSetupState::complete(), SkiffSetupState::inprogress());
}

TEST(TargetViewModelTest, TakesNameOsAndIconFromTheNode) {
    // A node that reports no system gets an empty description and the same desktop symbol as
    // macOS.
    const struct {
        std::optional<std::string> os;
        std::string description;
        std::string symbol;
    } cases[] = {
        {"macOS", "macOS", "desktopcomputer"},
        {"iOS", "iOS", "iphone.gen3"},
        {"linux", "linux", "server.rack"},
        {std::nullopt, "", "desktopcomputer"},
    };
    for (const auto& c : cases) {
        SkiffTargetViewModel row(makeTarget({"Kitchen Mac", c.os}));
        EXPECT_EQ(row.rawDeviceName, "Kitchen Mac");
        EXPECT_EQ(row.rawDeviceDescription, c.description);
        EXPECT_EQ(row.deviceName.get(), NSAttributedString("Kitchen Mac"));
        EXPECT_EQ(row.deviceDescription.get(), NSAttributedString(c.description));
        EXPECT_EQ(row.deviceIcon.get(), Image::systemName(c.symbol)) << c.description;
        EXPECT_EQ(row.target.Node.ComputedName, "Kitchen Mac");
    }
}

TEST(TargetViewModelTest, ApplyFilterMarksBothTextsOrMakesThemPlain) {
    // Both texts begin with the searched letters but in different case, "Mac" and "mac", so one
    // lower-case term must mark each of them.
    SkiffTargetViewModel row(makeTarget({"MacBook Pro", std::string("macOS")}));
    std::vector<std::string> order;
    auto nameSeen =
        row.deviceName.publisher().connect([&](const auto&) { order.push_back("name"); });
    auto descriptionSeen =
        row.deviceDescription.publisher().connect([&](const auto&) { order.push_back("os"); });

    row.applyFilter(std::vector<std::string>{"mac"});
    // The name is written before the description, and each exactly once per call.
    EXPECT_EQ(order, (std::vector<std::string>{"name", "os"}));
    for (const NSAttributedString* text : {&row.deviceName.get(), &row.deviceDescription.get()}) {
        const auto runs = text->runs();
        ASSERT_EQ(runs.size(), 2u) << text->string();
        // The mark covers offsets 0 up to 3, leaving "Book Pro" or "OS" as the second, plain run.
        EXPECT_EQ(runs[0].range, (platform::foundation::NSRange{0, 3}));
        EXPECT_EQ(runs[0].attributes.backgroundColor, Color::blue());
        EXPECT_EQ(runs[0].attributes.foregroundColor, Color::white());
        EXPECT_TRUE(runs[1].attributes.empty());
    }

    // No terms and an empty term array both give plain texts.
    for (const auto& terms :
         {std::optional<std::vector<std::string>>{}, std::optional(std::vector<std::string>{})}) {
        // Puts a mark on the name first, so that the next call has something to remove; on a plain
        // row this check would prove nothing.
        row.applyFilter(std::vector<std::string>{"pro"});
        row.applyFilter(terms);
        EXPECT_EQ(row.deviceName.get(), NSAttributedString("MacBook Pro"));
        EXPECT_EQ(row.deviceDescription.get(), NSAttributedString("macOS"));
    }
    nameSeen.disconnect();
    descriptionSeen.disconnect();
}

// A text that would come out as it is shown is not written again, so its observers hear of
// nothing; a text that changes is written and notifies as before.
TEST(TargetViewModelTest, ApplyFilterWritesOnlyTheTextsThatChange) {
    // One row goes through all the steps below, so each expectation depends on the marks left by
    // the step before and the steps cannot be reordered.
    SkiffTargetViewModel row(makeTarget({"MacBook Pro", std::string("macOS")}));
    std::vector<std::string> written;
    int notified = 0;
    auto nameSeen =
        row.deviceName.publisher().connect([&](const auto&) { written.push_back("name"); });
    auto descriptionSeen =
        row.deviceDescription.publisher().connect([&](const auto&) { written.push_back("os"); });
    // Counts the row's own change signal next to the two text publishers; each written text must
    // raise it once, so "mac" gives 2.
    auto changed = row.objectWillChange().connect([&] { ++notified; });
    using Terms = std::optional<std::vector<std::string>>;
    // What counts is the resulting text, not the terms. From "mac" to "os" the name turns plain
    // and the description's mark moves from "mac" to "OS", so both are written. From "book" to an
    // empty list just the name changes, as "macOS" was already plain.
    const struct {
        Terms terms;
        std::vector<std::string> written;
        std::vector<std::string> nameMarks;
    } steps[] = {
        {std::nullopt, {}, {}},  // plain already, as made
        {Terms({"pro"}), {"name"}, {"Pro"}},
        {Terms({"pro"}), {}, {"Pro"}},
        {Terms({"pro", "zzz"}), {}, {"Pro"}},  // the same marks from other terms
        {Terms({"mac"}), {"name", "os"}, {"Mac"}},
        {Terms({"os"}), {"name", "os"}, {}},  // the name loses its mark: written, now plain
        {Terms({"book"}), {"name", "os"}, {"Book"}},
        {Terms(std::vector<std::string>{}), {"name"}, {}},
        {std::nullopt, {}, {}},
    };
    for (const auto& step : steps) {
        // Names the step in failure messages by term count and first term; the empty list is
        // handled apart because front() needs an element.
        const std::string label = step.terms ? "[" + std::to_string(step.terms->size()) + "] " +
                                                   (step.terms->empty() ? "" : step.terms->front())
                                             : "none";
        // Cleared before each step so that only its own writes are compared.
        written.clear();
        notified = 0;
        row.applyFilter(step.terms);
        EXPECT_EQ(written, step.written) << label;
        EXPECT_EQ(notified, static_cast<int>(step.written.size())) << label;
        std::vector<std::string> marks;
        const auto& name = row.deviceName->attributedString();
        // Recovers the marked words from the runs that have a background colour. The upper bound
        // is exclusive, hence the subtraction for the length, and the name is ASCII, so offsets
        // and bytes agree.
        for (const auto& run : name.runs()) {
            if (run.attributes.backgroundColor)
                marks.push_back(name.string().substr(run.range.lower, run.range.upper - run.range.lower));
        }
        EXPECT_EQ(marks, step.nameMarks) << label;
    }
    // The handlers write to local variables, so they are cut off before those go out of scope.
    nameSeen.disconnect();
    descriptionSeen.disconnect();
    changed.disconnect();
}

}  // namespace
