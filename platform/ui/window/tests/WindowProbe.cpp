// A window whose content paints a fixed pattern and prints every call it gets, one line each,
// and takes commands on standard input; the window tests drive it under Xvfb.

#include <cairo.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/post.hpp>

#include "platform/concurrency/Runtime.h"
#include "platform/ui/window/Window.h"
#include "platform/ui/workspace/NSWorkspace.h"

namespace {

namespace window = platform::ui::window;
namespace concurrency = platform::concurrency;

// Held while a whole line is written, so lines said from different threads cannot run into each
// other.
std::mutex outputMutex;

// The flush matters: standard output is a pipe under test, and a line left in the buffer would not
// reach the test waiting for it.
void say(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::cout << line << std::endl;
}

// Letters come in a fixed order however the keys were pressed, so ctrl+shift reads "SC". No
// modifier gives "-", which keeps the field from being empty.
std::string modifiers(window::Modifiers m) {
    std::string s;
    if (m & window::shiftKey) s += "S";
    if (m & window::controlKey) s += "C";
    if (m & window::optionKey) s += "A";
    if (m & window::commandKey) s += "M";
    return s.empty() ? "-" : s;
}

int rounded(double v) { return static_cast<int>(v + (v < 0 ? -0.5 : 0.5)); }

class ProbeContent : public window::WindowContent {
  public:
    // The answer closeRequested() gives; false until the "allow-close" command sets it.
    bool allowClose = false;

    void paint(cairo_t* cr, const window::FrameGeometry& g) override {
        const bool dark = g.colorScheme == window::ColorScheme::dark;
        // Dividing by 255 lands on byte 0x20 in each channel, so a screenshot shows 0x202020, the
        // value the window tests compare with.
        const double grey = dark ? 0x20 / 255.0 : 1.0;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_paint(cr);
        // A 10-point red square, and a blue line half a point wide: at 2× it covers exactly
        // one device pixel, at 1× it blends.
        cairo_set_source_rgb(cr, 1, 0, 0);
        // Covers points 10 to 20 both ways, which at 2× is pixels 20 to 40; the tests sample its
        // middle, 15 times the scale.
        cairo_rectangle(cr, 10, 10, 10, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        // From 30.5 to 31 points: at 2× that is 61 to 62, so pixel 61 alone; at 1× it is half of
        // pixel 30.
        cairo_rectangle(cr, 30.5, 0, 0.5, g.height);
        cairo_fill(cr);
        std::ostringstream line;
        // A stream prints a whole scale as "2", where std::to_string would turn a double into
        // "2.000000" and miss the expected "frame 200 120 2 dark".
        line << "frame " << g.width << " " << g.height << " " << g.scale << " "
             << (dark ? "dark" : "light");
        say(line.str());
    }
    void pointerEntered(double x, double y) override {
        say("enter " + std::to_string(rounded(x)) + " " + std::to_string(rounded(y)));
    }
    void pointerMoved(double x, double y) override {
        say("move " + std::to_string(rounded(x)) + " " + std::to_string(rounded(y)));
    }
    void pointerLeft() override { say("leave"); }
    void buttonPressed(const window::PointerEvent& e) override {
        // Order is button, x, y, click count, modifiers: the second click of a pair at 60, 40
        // reads "press 0 60 40 2 -".
        say("press " + std::to_string(static_cast<int>(e.button)) + " " +
            std::to_string(rounded(e.x)) + " " + std::to_string(rounded(e.y)) + " " +
            std::to_string(e.clickCount) + " " + modifiers(e.modifiers));
    }
    void buttonReleased(const window::PointerEvent& e) override {
        say("release " + std::to_string(static_cast<int>(e.button)) + " " +
            std::to_string(rounded(e.x)) + " " + std::to_string(rounded(e.y)));
    }
    void scrolled(const window::ScrollEvent& e) override {
        say("scroll " + std::to_string(rounded(e.deltaX)) + " " + std::to_string(rounded(e.deltaY)));
    }
    void keyPressed(const window::KeyEvent& e) override {
        // Keys without characters print "-", so the modifiers stay the last of three fields, as in
        // "key 4 - -".
        say("key " + std::to_string(static_cast<int>(e.key)) + " " +
            (e.characters.empty() ? "-" : e.characters) + " " + modifiers(e.modifiers));
    }
    void textCommitted(const std::string& text) override { say("text " + text); }
    void preeditChanged(const std::string& text) override { say("preedit " + text); }
    void focusChanged(bool focused) override { say(focused ? "focus in" : "focus out"); }
    bool closeRequested() override {
        say("close requested");
        return allowClose;
    }
    void closed() override {
        say("closed");
        // Lets runMain() return in main(), so the process ends with status 0 once the window is
        // gone.
        concurrency::stopMain();
    }
};

}  // namespace

int main() {
    if (!window::Window::displayAvailable()) {
        say("no display");
        // A status of its own, checked before a window is built, tells a missing display from
        // other failures.
        return 3;
    }
    auto content = std::make_shared<ProbeContent>();
    window::Window win({.title = "Window Probe", .width = 200, .height = 120}, content,
                       concurrency::mainExecutor());
    // Set before show() so that the first frame is reported too; the tests wait for "presented 1"
    // before they touch the window.
    win.setFramePresentedHandler([](std::uint64_t n) { say("presented " + std::to_string(n)); });
    win.show();

    // Commands from the test, handled on the main actor.
    std::thread([&win, content] {
        std::string line;
        // Blocks on this thread, leaving the main one free for the window; the end of standard
        // input ends the loop but not the program.
        while (std::getline(std::cin, line)) {
            // The line is captured by copy because the loop reads the next one into the same
            // string, perhaps before this command runs.
            boost::asio::post(concurrency::mainContext(), [&win, content, line] {
                std::istringstream in(line);
                std::string command;
                in >> command;
                std::string rest;
                // Skips the blanks after the command word and keeps those inside the argument:
                // "copy a b" gives "a b". A command without an argument leaves it empty.
                std::getline(in >> std::ws, rest);
                if (command == "cursor") {
                    win.setCursor(rest == "pointer" ? window::CursorShape::pointingHand
                                  : rest == "text"  ? window::CursorShape::iBeam
                                                    : window::CursorShape::arrow);
                    say("cursor set");
                } else if (command == "copy") {
                    win.copyText(rest);
                    say("copied");
                } else if (command == "paste") {
                    // The text arrives through a callback, so "pasted" is said when it comes;
                    // "<nothing>" marks a clipboard without text.
                    win.pasteText([](std::optional<std::string> text) {
                        say("pasted " + text.value_or("<nothing>"));
                    });
                } else if (command == "redraw") {
                    win.setNeedsDisplay();
                } else if (command == "allow-close") {
                    content->allowClose = true;
                    say("close allowed");
                } else if (command == "close") {
                    win.close();
                } else if (command == "open") {
                    auto url = platform::foundation::URL::fromString(rest);
                    // Text that does not parse as a URL stops at the first operand and is reported
                    // as "not opened" without asking the workspace.
                    bool opened = url && platform::ui::NSWorkspace::shared().openURL(*url);
                    say(opened ? "opened" : "not opened");
                }
            });
        }
    }).detach();

    concurrency::runMain();
    return 0;
}
