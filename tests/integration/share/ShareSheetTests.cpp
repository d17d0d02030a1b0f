// The share sheet end to end: bm-share runs the share extension against a real bm-netext, in a
// window on a private X server driven with xdotool, and headless with scripted steps; the files
// must arrive in the device's inbox byte for byte.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process/Process.h"
#include "platform/ui/window/testing/VirtualDisplay.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/integration/share/SheetProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace process = platform::process;
using netexttest::NetextProcess;
using platform::ui::window::testing::VirtualDisplay;
using sheettest::exits;
using namespace std::chrono_literals;

// The demo crewnet's Mac and where its uploads land.
constexpr const char* kMac = "ada-macbook";
// The inbox folder goes by this identifier, while the list shows the name above, so the tests need
// both.
constexpr const char* kMacID = "nDemoMac1CNTRL";

// One view of the window, as the sheet describes what it shows.
struct ShownView {
    // Tests find a view by its type and text, by its symbol, or by its label, depending on what it
    // offers.
    std::string type, text, symbol, label;
    // Filled from the "frame" array in this order. A view with x 10 and width 40 has its middle at
    // 30, which is where click() aims.
    double x = 0, y = 0, width = 0, height = 0;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
};

// Reads the whole dump afresh on each call. The sheet may be writing it at the same moment, so a
// line that is not yet complete is skipped, and a file that does not exist yet gives an empty
// list.
std::vector<ShownView> readViews(const fs::path& dump) {
    std::vector<ShownView> views;
    std::ifstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        // The last argument turns exceptions off: a bad line gives a discarded value instead.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        // The values must follow the order of the members of ShownView. A line that parses but
        // lacks one of the keys makes the conversion throw.
        views.push_back({j["type"], j["text"], j["symbol"], j["label"], j["frame"][0],
                         j["frame"][1], j["frame"][2], j["frame"][3]});
    }
    return views;
}

// Sets up the slow network extension and the three files to share, which the headless and the
// window tests have in common.
class ShareSheet : public ::testing::Test {
  protected:
    // The variables are set in the test's own environment before any other process is started.
    void SetUp() override {
        ::setenv("BM_PREFERENCES_DIR", (dir.path() / "prefs").c_str(), 1);
        ::setenv("BM_TMPDIR", (dir.path() / "tmp").c_str(), 1);
        ::setenv("BM_LOG_LEVEL", "error", 1);
        // The delay keeps a transfer going long enough for waitForView(), which looks every 50 ms,
        // to catch the progress bar.
        netext = std::make_unique<NetextProcess>(std::vector<std::string>{
            "--inbox", inbox().string(), "--delay-ms", "800"});
        fs::create_directories(dir.path() / "shared");
        // Three files of different kinds and sizes, one with a name that needs encoding.
        files = {dir.path() / "shared" / "Meeting notes.txt", dir.path() / "shared" / "photo.png",
                 dir.path() / "shared" / "Grüße 203.0.113.7.bin"};
        bmtest::writeFile(files[0], "Agenda\n- ship the share sheet\n");
        // Eight bytes of PNG signature, then 3000 bytes of filler. The file need not be a picture
        // that can be decoded, as only its bytes are compared.
        std::string png("\x89PNG\r\n\x1a\n", 8);
        png += std::string(3000, '\x07');
        bmtest::writeFile(files[1], png);
        std::string binary;
        // As 31 is odd, the sequence runs through all 256 byte values before it repeats: 0, 31, 62
        // up to 248, then 279 - 256 = 23. The file therefore contains zero bytes and line ends,
        // which a transfer treating it as text would damage.
        for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>(i * 31 % 256));
        bmtest::writeFile(files[2], binary);
    }

    fs::path inbox() const { return dir.path() / "inbox"; }

    // Call it once the sheet has exited. The ASSERT leaves only this helper, so the calling test
    // carries on after a missing file.
    void expectFilesArrived() {
        for (const auto& file : files) {
            const fs::path received = inbox() / kMacID / file.filename();
            ASSERT_TRUE(fs::exists(received)) << received;
            EXPECT_EQ(bmtest::readFile(received), bmtest::readFile(file)) << file.filename();
        }
    }

    std::vector<std::string> shareArguments() const {
        std::vector<std::string> args;
        for (const auto& f : files) args.push_back(f.string());
        return args;
    }

    // Declared before netext, so it is destroyed after it: the process object is gone before its
    // inbox folder is removed.
    bmtest::TemporaryDirectory dir{"bm-share-sheet"};
    std::unique_ptr<NetextProcess> netext;
    std::vector<fs::path> files;
};

TEST_F(ShareSheet, HeadlessWithScriptedStepsSendsAllFilesAndCompletes) {
    auto args = shareArguments();
    const fs::path shots = dir.path() / "shots";
    fs::create_directories(shots);
    // Each snapshot records the result of the step before it: the full list, the filtered list,
    // the finished transfer and the info page.
    for (const std::string& a : std::vector<std::string>{"--headless", "--snapshot", (shots / "list.png").string(), "--search", "macbook",
          "--snapshot", (shots / "search.png").string(), "--tap-device", std::string(kMac),
          "--snapshot", (shots / "sent.png").string(), "--open-info", "--snapshot",
          (shots / "info.png").string(), "--done"}) {
        args.push_back(a);
    }
    process::Process sheet(BM_SHARE_PROGRAM, args);
    sheet.setStandardError(process::StandardStream::file(dir.path() / "sheet.err"));
    sheet.launch();
    ASSERT_TRUE(exits(sheet));
    EXPECT_EQ(sheet.terminationStatus(), 0) << bmtest::readFile(dir.path() / "sheet.err");
    expectFilesArrived();
    for (const char* shot : {"list.png", "search.png", "sent.png", "info.png"}) {
        // Only shows that something was drawn and written. A snapshot that is missing makes
        // file_size throw.
        EXPECT_GT(fs::file_size(shots / shot), 1000u) << shot;
    }
}

// Without --done the sheet counts as closed by the user, which gives status 1 although nothing
// went wrong.
TEST_F(ShareSheet, HeadlessWithoutDoneEndsAsClosed) {
    auto args = shareArguments();
    args.push_back("--headless");
    process::Process sheet(BM_SHARE_PROGRAM, args);
    sheet.launch();
    ASSERT_TRUE(exits(sheet));
    EXPECT_EQ(sheet.terminationStatus(), 1);
    // No device was tapped, so not even the device's folder may exist.
    EXPECT_FALSE(fs::exists(inbox() / kMacID));

    // A path that does not exist is rejected as a bad argument, hence status 2 and not 1.
    process::Process bad(BM_SHARE_PROGRAM, {"--headless", (dir.path() / "missing.txt").string()});
    bad.setStandardError(process::StandardStream::nullDevice());
    bad.launch();
    ASSERT_TRUE(exits(bad));
    EXPECT_EQ(bad.terminationStatus(), 2);
}

// Adds a private X server. The window is driven from outside with xdotool and observed through the
// view dump, so a test must wait for each effect before it takes the next step.
class ShareSheetWindow : public ShareSheet {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so neither the network extension nor a display is
        // started, and the test body does not run.
        if (!VirtualDisplay::toolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool or dbus missing";
        ShareSheet::SetUp();
        display = std::make_unique<VirtualDisplay>(800, 600);
    }

    // The sheet's window once it is shown (at most 30 s); if it is not, what the sheet wrote and
    // whether it still runs go into the failure.
    std::string waitForSheetWindow(process::Process& sheet) {
        try {
            return display->waitForWindow("Send with Brindlemesh", 30);
        } catch (const std::exception& e) {
            const bool running = sheet.isRunning();
            ADD_FAILURE() << e.what() << "; the sheet " << (running ? "still runs" : "has exited") << "; it wrote:\n"
                          << bmtest::readFile(dir.path() / "sheet.err");
            // ADD_FAILURE alone would let the test go on without a window; throwing again ends it.
            throw;
        }
    }

    // The views the window showed last, once `match` finds one of them (at most 30 s).
    std::optional<ShownView> waitForView(const std::function<bool(const ShownView&)>& match) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& v : readViews(dump())) {
                // With several matches the first in the dump wins. The result is a copy, so its
                // frame may be out of date once the layout changes.
                if (match(v)) return v;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    // A test must hand this path to the sheet as BM_SHARE_VIEW_DUMP before launching it, or
    // waitForView() finds nothing and times out.
    fs::path dump() const { return dir.path() / "views.jsonl"; }

    // View positions are used directly as screen positions, which holds only while the window sits
    // at 0, 0.
    void click(const ShownView& v) {
        display->xdotool({"mousemove", "--sync", std::to_string(int(v.midX())),
                          std::to_string(int(v.midY()))});
        display->xdotool({"click", "1"});
    }

    std::unique_ptr<VirtualDisplay> display;
};

TEST_F(ShareSheetWindow, ShareSearchClickSeeProgressAndSentThenDone) {
    process::Process sheet(BM_SHARE_PROGRAM, shareArguments());
    auto env = display->environment();
    env["BM_SHARE_VIEW_DUMP"] = dump().string();
    sheet.addEnvironment(env);
    sheet.setStandardError(process::StandardStream::file(dir.path() / "sheet.err"));
    sheet.launch();

    const std::string window = waitForSheetWindow(sheet);
    // Puts the window at the origin of the screen, as click() requires.
    display->xdotool({"windowmove", "--sync", window, "0", "0"});
    // Typed keys go to the focused window, so this must come before the search text is typed.
    display->xdotool({"windowfocus", "--sync", window});
    // The text is captured by value because the returned matcher outlives the call.
    auto byText = [](std::string text) {
        return [text](const ShownView& v) { return v.type == "Text" && v.text == text; };
    };
    ASSERT_TRUE(waitForView(byText(kMac))) << bmtest::readFile(dir.path() / "sheet.err");

    // The search toggle, then the field, then typing.
    auto toggle = waitForView([](const ShownView& v) { return v.symbol == "magnifyingglass"; });
    ASSERT_TRUE(toggle);
    click(*toggle);
    auto field = waitForView([](const ShownView& v) { return v.type == "TextField"; });
    ASSERT_TRUE(field);
    click(*field);
    display->xdotool({"type", "--delay", "30", "macbook"});
    // Waits for the complete word, so that the list is not judged while it is filtered by only
    // part of it.
    ASSERT_TRUE(waitForView([](const ShownView& v) {
        return v.type == "TextField" && v.text == "macbook";
    }));
    // Only the Mac is left in the list.
    ASSERT_TRUE(waitForView([&](const ShownView&) {
        // That a device is gone can't be seen from one view, so the matcher ignores its argument
        // and checks the whole dump again. It is called only when the dump had at least one view.
        auto views = readViews(dump());
        return std::none_of(views.begin(), views.end(), [](const ShownView& v) {
            return v.type == "Text" && v.text == "ada-desktop";
        });
    }));

    // Looked up again after the search, as the filtered list may show the row in another place.
    auto row = waitForView(byText(kMac));
    ASSERT_TRUE(row);
    click(*row);
    // Every answer takes 800 ms: the bar is on screen meanwhile.
    ASSERT_TRUE(waitForView([](const ShownView& v) { return v.type == "ProgressView"; }));
    display->screenshot(dir.path() / "sending.png");
    ASSERT_TRUE(waitForView(byText("Sent"))) << bmtest::readFile(dir.path() / "sheet.err");
    // Written outside the temporary directory, so this picture remains after the test.
    const fs::path shot = fs::path(BM_TEST_OUTPUT_DIR) / "share-sheet-window-sent.png";
    display->screenshot(shot);
    EXPECT_GT(fs::file_size(shot), 1000u);

    auto done = waitForView([](const ShownView& v) { return v.label == "Done"; });
    ASSERT_TRUE(done);
    click(*done);
    ASSERT_TRUE(exits(sheet)) << bmtest::readFile(dir.path() / "sheet.err");
    EXPECT_EQ(sheet.terminationStatus(), 0) << bmtest::readFile(dir.path() / "sheet.err");
    expectFilesArrived();
}

TEST_F(ShareSheetWindow, ClosingTheWindowEndsAsClosed) {
    process::Process sheet(BM_SHARE_PROGRAM, shareArguments());
    auto env = display->environment();
    env["BM_SHARE_VIEW_DUMP"] = dump().string();
    sheet.addEnvironment(env);
    sheet.setStandardError(process::StandardStream::file(dir.path() / "sheet.err"));
    sheet.launch();
    const std::string window = waitForSheetWindow(sheet);
    // Closes the window only after it has shown some text, so the test covers a sheet in use and
    // not one still starting.
    ASSERT_TRUE(waitForView([](const ShownView& v) { return v.type == "Text"; }));
    // What a window manager sends when the user closes the window.
    display->xdotool({"windowclose", window});
    ASSERT_TRUE(exits(sheet));
    EXPECT_NE(sheet.terminationStatus(), 0);
}

}  // namespace
