// The display adapter in a real GTK window on a private X server, driven with xdotool.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/Process.h"
#include "platform/ui/window/testing/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
namespace process = platform::process;
using platform::ui::window::testing::pixelAt;
using platform::ui::window::testing::VirtualDisplay;
using namespace std::chrono_literals;

// The probe program with its output read line by line in the background.
class Probe {
  public:
    Probe(const VirtualDisplay& display, std::map<std::string, std::string> extra = {}) {
        auto env = display.environment();
        for (auto& [k, v] : extra) env[k] = v;
        process_.setLaunchPath(BM_WINDOW_PROBE);
        process_.addEnvironment(env);
        process_.setStandardInput(process::StandardStream::pipe());
        process_.setStandardOutput(process::StandardStream::pipe());
        process_.launch();
        reader_ = std::thread([this] {
            while (auto line = process_.readStandardOutputLine()) {
                std::lock_guard lock(mutex_);
                lines_.push_back(*line);
                changed_.notify_all();
            }
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~Probe() {
        if (process_.isRunning()) {
            process_.sendSignal(SIGTERM);
        }
        process_.waitUntilExit();
        reader_.join();
    }

    void send(const std::string& command) {
        std::string line = command + "\n";
        ASSERT_EQ(::write(process_.standardInput(), line.data(), line.size()),
                  static_cast<ssize_t>(line.size()));
    }

    // The first unread line starting with `prefix`; lines before it are passed over.
    std::optional<std::string> expect(const std::string& prefix,
                                      std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            while (!lines_.empty()) {
                std::string line = lines_.front();
                lines_.pop_front();
                seen_ += line + "\n";
                if (line.rfind(prefix, 0) == 0) return line;
            }
            if (ended_) return std::nullopt;
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
        }
    }
    std::string seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int exitStatus() {
        process_.waitUntilExit();
        return process_.terminationStatus();
    }

  private:
    process::Process process_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    std::string seen_;
    bool ended_ = false;
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!VirtualDisplay::toolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool or dbus missing";
        display_ = std::make_unique<VirtualDisplay>(640, 480);
        dir_ = fs::temp_directory_path() /
               ("bm-window-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // BM_KEEP_SCREENSHOTS=1 keeps them to look at.
        std::error_code ec;
        if (!dir_.empty() && !std::getenv("BM_KEEP_SCREENSHOTS")) fs::remove_all(dir_, ec);
    }

    // Starts the probe and waits until its first frame is on the screen; returns the window id.
    std::string open(Probe& probe) {
        EXPECT_TRUE(probe.expect("presented 1")) << probe.seen();
        std::string id = display_->waitForWindow("Window Probe");
        // No window manager: put the window where the test expects it and give it the keyboard.
        display_->xdotool({"windowmove", "--sync", id, "0", "0"});
        display_->xdotool({"windowfocus", "--sync", id});
        return id;
    }

    std::unique_ptr<VirtualDisplay> display_;
    fs::path dir_;
};

TEST_F(WindowTest, ShowsTheContentsFramesAtTheDesktopsScaleAndScheme) {
    struct Case {
        const char* name;
        const char* scale;
        bool dark;
        const char* frame;
    };
    for (const Case& c : {Case{"light at 1x", "1", false, "frame 200 120 1 light"},
                          Case{"dark at 2x", "2", true, "frame 200 120 2 dark"}}) {
        SCOPED_TRACE(c.name);
        // The desktop's preference as GTK reads it from the user's settings.
        fs::path config = dir_ / c.name / "config";
        fs::create_directories(config / "gtk-4.0");
        std::ofstream(config / "gtk-4.0" / "settings.ini")
            << "[Settings]\ngtk-application-prefer-dark-theme=" << (c.dark ? 1 : 0) << "\n";
        Probe probe(*display_, {{"GDK_SCALE", c.scale}, {"XDG_CONFIG_HOME", config.string()}});
        ASSERT_TRUE(probe.expect(c.frame)) << probe.seen();
        open(probe);
        fs::path shot = dir_ / (std::string(c.scale) + ".png");
        display_->screenshot(shot);
        const int s = std::stoi(c.scale);
        const unsigned background = c.dark ? 0x202020 : 0xffffff;
        EXPECT_EQ(pixelAt(shot, 5 * s, 5 * s), background);
        EXPECT_EQ(pixelAt(shot, 15 * s, 15 * s), 0xff0000u);
        if (s == 2) {
            // Sharp: the half-point line is exactly device pixel 61, its neighbours untouched.
            EXPECT_EQ(pixelAt(shot, 61, 50), 0x0000ffu);
            EXPECT_EQ(pixelAt(shot, 60, 50), background);
            EXPECT_EQ(pixelAt(shot, 62, 50), background);
            // The window is twice its points in pixels; the bare screen is black.
            EXPECT_EQ(pixelAt(shot, 399, 239), background);
            EXPECT_EQ(pixelAt(shot, 401, 241), 0x000000u);
        } else {
            EXPECT_NE(pixelAt(shot, 30, 50), background);
        }
    }
}

TEST_F(WindowTest, PointerButtonsAndScrollingReachTheContentInPoints) {
    Probe probe(*display_, {{"GDK_SCALE", "2"}});
    std::string id = open(probe);
    display_->xdotool({"mousemove", "--sync", "100", "60"});  // pixels: 50, 30 in points
    EXPECT_TRUE(probe.expect("enter 50 30")) << probe.seen();
    display_->xdotool({"mousemove", "--sync", "120", "80"});
    EXPECT_TRUE(probe.expect("move 60 40")) << probe.seen();
    display_->xdotool({"click", "1"});
    EXPECT_TRUE(probe.expect("press 0 60 40 1 -")) << probe.seen();
    EXPECT_TRUE(probe.expect("release 0 60 40")) << probe.seen();
    display_->xdotool({"click", "1"});
    EXPECT_TRUE(probe.expect("press 0 60 40 2 -")) << probe.seen();
    display_->xdotool({"click", "3"});
    EXPECT_TRUE(probe.expect("press 2 60 40 1")) << probe.seen();
    display_->xdotool({"keydown", "shift", "click", "1", "keyup", "shift"});
    EXPECT_TRUE(probe.expect("press 0 60 40 1 S")) << probe.seen();
    display_->xdotool({"click", "5"});  // wheel down, one notch
    EXPECT_TRUE(probe.expect("scroll 0 40")) << probe.seen();
    display_->xdotool({"mousemove", "--sync", "600", "400"});
    EXPECT_TRUE(probe.expect("leave")) << probe.seen();
}

TEST_F(WindowTest, TypedComposedAndNonLatinTextArrivesThroughTheInputMethod) {
    // Keys for the characters typed below, as a layout with them would have: the toolkit reads
    // them with the keymap when the window opens.
    display_->addKeys({{"dead_acute", "dead_acute"}, {"Cyrillic_zhe", "Cyrillic_ZHE"}, {"U65E5", "U65E5"}});
    Probe probe(*display_);
    std::string id = open(probe);
    display_->xdotool({"mousemove", "--sync", "50", "50"});
    display_->xdotool({"type", "--delay", "20", "ab"});
    EXPECT_TRUE(probe.expect("text a")) << probe.seen();
    EXPECT_TRUE(probe.expect("text b")) << probe.seen();
    // A dead key composes with the next one.
    display_->xdotool({"key", "dead_acute", "e"});
    EXPECT_TRUE(probe.expect("text é")) << probe.seen();
    // Characters of another script, each typed by a run of xdotool of its own once the one
    // before has arrived.
    for (const std::string c : {"Ж", "ж", "日"}) {
        display_->xdotool({"type", "--delay", "20", c});
        EXPECT_TRUE(probe.expect("text " + c)) << probe.seen();
    }
    // Editing keys and shortcuts come as keys, with their modifiers.
    display_->xdotool({"key", "BackSpace", "Return", "Left", "ctrl+c", "ctrl+shift+z", "Escape"});
    EXPECT_TRUE(probe.expect("key 4 - -")) << probe.seen();
    EXPECT_TRUE(probe.expect("key 1 - -")) << probe.seen();
    EXPECT_TRUE(probe.expect("key 6 - -")) << probe.seen();
    EXPECT_TRUE(probe.expect("key 14 c C")) << probe.seen();
    EXPECT_TRUE(probe.expect("key 14 z SC")) << probe.seen();
    EXPECT_TRUE(probe.expect("key 2 - -")) << probe.seen();
}

TEST_F(WindowTest, ClipboardCursorRedrawAndClosing) {
    Probe probe(*display_);
    open(probe);
    probe.send("copy Grüße aus 203.0.113.7");
    EXPECT_TRUE(probe.expect("copied"));
    probe.send("paste");
    EXPECT_TRUE(probe.expect("pasted Grüße aus 203.0.113.7")) << probe.seen();
    probe.send("cursor pointer");
    EXPECT_TRUE(probe.expect("cursor set"));
    probe.send("redraw");
    EXPECT_TRUE(probe.expect("presented 2")) << probe.seen();

    // The content refuses the first close, allows the second.
    std::string id = display_->waitForWindow("Window Probe");
    display_->xdotool({"key", "--window", id, "alt+F4"});  // no window manager: nothing happens
    probe.send("close");
    EXPECT_TRUE(probe.expect("closed")) << probe.seen();
    EXPECT_EQ(probe.exitStatus(), 0);
}

TEST_F(WindowTest, WithoutADisplayTheProbeSaysSo) {
    process::Process probe(BM_WINDOW_PROBE, {});
    probe.addEnvironment({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    probe.setStandardOutput(process::StandardStream::pipe());
    probe.launch();
    EXPECT_EQ(probe.readStandardOutputLine(), "no display");
    probe.waitUntilExit();
    EXPECT_EQ(probe.terminationStatus(), 3);
}

}  // namespace
