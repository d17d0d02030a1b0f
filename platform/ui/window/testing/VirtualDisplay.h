#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/Process.h"

namespace platform::ui::window::testing {

// A private X server (Xvfb) and session bus for one test: windows open on it without a desktop,
// xdotool drives it and screenshots read it back. Everything ends with the object.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(int width = 1024, int height = 768);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether Xvfb and xdotool are installed; a test without them cannot run.
    static bool toolsAvailable();

    // ":N"
    const std::string& display() const { return display_; }
    // What a program needs to open its windows here: DISPLAY, GDK_BACKEND=x11,
    // GSK_RENDERER=cairo (no GPU), the session bus, no accessibility bus.
    std::map<std::string, std::string> environment() const;

    // Runs xdotool with these arguments against this display; returns its standard output.
    // Throws std::runtime_error when it fails.
    std::string xdotool(const std::vector<std::string>& arguments) const;
    // The id of the window with this exact title, waiting up to `seconds` for it to appear.
    std::string waitForWindow(const std::string& title, double seconds = 10) const;
    // The whole screen as a PNG file.
    void screenshot(const std::filesystem::path& png) const;
    // Gives keys the keyboard has none for to these keysyms (by name: "Cyrillic_zhe", "U65E5"),
    // lower and upper case per key, as a keyboard layout would. Without a key xdotool lends a
    // spare one to a character for the moment it types it, and a toolkit that reads the keymap
    // late can find the key taken back and the character lost.
    void addKeys(const std::vector<std::pair<std::string, std::string>>& keysyms) const;

  private:
    int width_;
    int height_;
    std::string display_;
    std::string busAddress_;
    std::unique_ptr<platform::process::Process> server_;
    std::unique_ptr<platform::process::Process> bus_;
};

// One pixel of a PNG file as 0xRRGGBB (alpha dropped).
unsigned pixelAt(const std::filesystem::path& png, int x, int y);

}  // namespace platform::ui::window::testing
