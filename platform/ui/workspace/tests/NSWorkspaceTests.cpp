// Links open through the recording program when one is set, otherwise through GIO's default
// handler for the scheme, here a desktop entry of our own in a private data folder.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ui/workspace/NSWorkspace.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::URL;
using platform::ui::NSWorkspace;

// Gives each test a private folder with a script that records links, and reads back what it wrote.
// The process id in the folder's name keeps test processes running side by side apart.
class NSWorkspaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("bm-workspace-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        recorder_ = dir_ / "record-link";
        // The script appends its first argument as one line, so several links stay in the order
        // they came. Quoting "$1" keeps a URL with shell characters in one piece.
        std::ofstream(recorder_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log().string()
                                 << "'\n";
        // The stream above is a temporary, closed by the end of its statement, so the script is
        // complete before it becomes executable.
        fs::permissions(recorder_, fs::perms::owner_all);
    }
    void TearDown() override {
        ::unsetenv(NSWorkspace::programVariable);
        // With an error code remove_all reports failure without throwing, so a failed cleanup does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path log() const { return dir_ / "links.txt"; }
    // Reads the whole log again every 20 ms until it holds something or the wait is over. With the
    // default of zero it reads once, and a missing file gives an empty string.
    std::string recorded(std::chrono::seconds wait = std::chrono::seconds(0)) const {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            std::ifstream in(log());
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty() || std::chrono::steady_clock::now() >= deadline) {
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    fs::path dir_;
    fs::path recorder_;
};

TEST_F(NSWorkspaceTest, TheRecordingProgramGetsEachLinkInOrder) {
    ::setenv(NSWorkspace::programVariable, recorder_.c_str(), 1);
    EXPECT_TRUE(NSWorkspace::shared().openURL(
        *URL::fromString("https://brindlemesh.example/docs/features/skiff")));
    EXPECT_TRUE(NSWorkspace::shared().openURL(
        *URL::fromString("https://brindlemesh.example/contact/support#support-form")));
    // No wait is needed: openURL() returns after the script has exited, so both lines are already
    // written.
    EXPECT_EQ(recorded(),
              "https://brindlemesh.example/docs/features/skiff\n"
              "https://brindlemesh.example/contact/support#support-form\n");

    ::setenv(NSWorkspace::programVariable, (dir_ / "missing").c_str(), 1);
    // The path names no file, so the launch fails and the answer is false, though the scheme is an
    // ordinary one.
    EXPECT_FALSE(NSWorkspace::shared().openURL(*URL::fromString("https://example.com/")));
}

TEST_F(NSWorkspaceTest, WithoutTheSettingTheDesktopsHandlerForTheSchemeOpensIt) {
    // GIO finds handlers through the XDG folders, read once per process: this is the only
    // test here that lets GLib look.
    fs::create_directories(dir_ / "data" / "applications");
    // Exec points at the same recording script, and %u is replaced by the URL, so the link ends up
    // in the same log.
    std::ofstream(dir_ / "data" / "applications" / "bm-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << recorder_.string()
        << " %u\nMimeType=x-scheme-handler/bmtest;\n";
    fs::create_directories(dir_ / "config");
    // Names the entry as the default for the scheme. The system-wide folders are pointed at one
    // that does not exist, so handlers installed on the machine play no part.
    std::ofstream(dir_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/bmtest=bm-test-browser.desktop\n";
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir_ / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (dir_ / "none").c_str(), 1);

    EXPECT_TRUE(NSWorkspace::shared().openURL(*URL::fromString("bmtest://device/ada-macbook")));
    // GIO starts the handler without waiting for it to finish, so the log may fill only after
    // openURL() has returned; hence up to ten seconds.
    EXPECT_EQ(recorded(std::chrono::seconds(10)), "bmtest://device/ada-macbook\n");
    // A scheme nobody handles opens nothing.
    EXPECT_FALSE(NSWorkspace::shared().openURL(*URL::fromString("bmnothing://x")));
}

}  // namespace
