/*
 * Starts a virtual X server and a session bus of its own as child processes, so that windows can
 * be tested without a desktop. The constructor reads the display number and the bus address from
 * the children's output, and environment() turns both into variables for programs that are to use
 * them, xdotool among them. Input and window searches go through xdotool, while the keyboard map
 * and screenshots use a direct X connection opened for the one call. The destructor ends both
 * children.
 */
#include "platform/ui/window/testing/VirtualDisplay.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

namespace platform::ui::window::testing {

namespace {

namespace process = platform::process;

// The name goes into the shell command as it stands, so it must be a plain command name. A
// ProcessError counts as not found.
bool onPath(const std::string& program) {
    try {
        auto result = process::runToCompletion("/bin/sh", {"-c", "command -v " + program});
        return result.terminationStatus == 0;
    } catch (const process::ProcessError&) {
        return false;
    }
}

std::string whereIs(const std::string& program) {
    auto result = process::runToCompletion("/bin/sh", {"-c", "command -v " + program});
    std::string path = result.standardOutput;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (result.terminationStatus != 0 || path.empty()) {
        throw std::runtime_error(program + " is not installed");
    }
    return path;
}

}  // namespace

bool VirtualDisplay::toolsAvailable() {
    return onPath("Xvfb") && onPath("xdotool") && onPath("dbus-daemon");
}

VirtualDisplay::VirtualDisplay(int width, int height) : width_(width), height_(height) {
    // Xvfb picks a free display number itself and writes it to the descriptor given.
    server_ = std::make_unique<process::Process>(
        whereIs("Xvfb"),
        std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24",
                                 "-nolisten", "tcp", "-noreset"});
    // Descriptor 1 of -displayfd is this pipe. The -noreset above keeps the server from resetting
    // when its last client leaves, which would undo the map that addKeys() sets before it
    // disconnects.
    server_->setStandardOutput(process::StandardStream::pipe());
    server_->setStandardError(process::StandardStream::nullDevice());
    server_->launch();
    // Blocks until Xvfb has written its number, so this is also the wait for the server to start;
    // 99 becomes the display name :99.
    auto number = server_->readStandardOutputLine();
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + *number;

    bus_ = std::make_unique<process::Process>(
        whereIs("dbus-daemon"),
        std::vector<std::string>{"--session", "--nofork", "--nosyslog", "--print-address=1"});
    bus_->setStandardOutput(process::StandardStream::pipe());
    bus_->setStandardError(process::StandardStream::nullDevice());
    bus_->launch();
    auto address = bus_->readStandardOutputLine();
    if (!address || address->empty()) throw std::runtime_error("dbus-daemon did not start");
    busAddress_ = *address;
}

VirtualDisplay::~VirtualDisplay() {
    for (auto* child : {bus_.get(), server_.get()}) {
        if (child && child->isRunning()) {
            child->sendSignal(SIGTERM);
            child->waitUntilExit();
        }
    }
}

std::map<std::string, std::string> VirtualDisplay::environment() const {
    return {
        {"DISPLAY", display_},
        {"GDK_BACKEND", "x11"},
        {"GSK_RENDERER", "cairo"},
        // No GPU here: skip probing OpenGL at all.
        {"GDK_DEBUG", "gl-disable"},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
        {"NO_AT_BRIDGE", "1"},
        {"GTK_A11Y", "none"},
        {"WAYLAND_DISPLAY", ""},
    };
}

std::string VirtualDisplay::xdotool(const std::vector<std::string>& arguments) const {
    auto result = process::runToCompletion(whereIs("xdotool"), arguments, environment());
    if (result.terminationStatus != 0) {
        std::string command = "xdotool";
        for (const auto& a : arguments) command += " " + a;
        throw std::runtime_error(command + " failed: " + result.standardError);
    }
    return result.standardOutput;
}

std::string VirtualDisplay::waitForWindow(const std::string& title, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // Anchored, so that Notes does not match Notes 2. The title is read as a regular expression,
    // so a dot in it matches any character.
    const std::string pattern = "^" + title + "$";
    while (true) {
        auto result = process::runToCompletion(
            whereIs("xdotool"), {"search", "--onlyvisible", "--name", pattern}, environment());
        std::string id = result.standardOutput;
        if (auto newline = id.find('\n'); newline != std::string::npos) id.resize(newline);
        if (result.terminationStatus == 0 && !id.empty()) return id;
        // Checked after a search, so that even 0 seconds gives one try.
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("no window named " + title);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Puts each pair, such as eacute and Eacute, on a keycode that has no symbols yet, going down from
// the highest, so that keys already in use stay as they are. Pairs placed before an exception stay
// in the map.
void VirtualDisplay::addKeys(const std::vector<std::pair<std::string, std::string>>& keysyms) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) throw std::runtime_error("cannot open display " + display_);
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(x, &first, &last);
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &perKey);
    std::size_t next = 0;
    for (int code = last; code >= first && next < keysyms.size(); --code) {
        // The map is one flat array with perKey symbols a keycode: with first 8 and perKey 7,
        // keycode 10 starts at index 14.
        const KeySym* syms = map + (code - first) * perKey;
        bool unused = true;
        for (int i = 0; i < perKey; ++i) unused = unused && syms[i] == NoSymbol;
        if (!unused) continue;
        const KeySym lower = XStringToKeysym(keysyms[next].first.c_str());
        const KeySym upper = XStringToKeysym(keysyms[next].second.c_str());
        if (lower == NoSymbol || upper == NoSymbol) {
            XFree(map);
            XCloseDisplay(x);
            throw std::runtime_error("no keysym " + keysyms[next].first + " / " + keysyms[next].second);
        }
        std::vector<KeySym> entry(static_cast<std::size_t>(perKey), NoSymbol);
        // Columns alternate between plain and Shift, so the pair is repeated across them; with 7
        // columns, 0 to 5 are filled and the last stays NoSymbol.
        for (int i = 0; i + 1 < perKey; i += 2) {
            entry[static_cast<std::size_t>(i)] = lower;
            entry[static_cast<std::size_t>(i + 1)] = upper;
        }
        XChangeKeyboardMapping(x, code, perKey, entry.data(), 1);
        ++next;
    }
    XFree(map);
    // Waits until the server has handled the changes, so that keys typed next find them.
    XSync(x, False);
    XCloseDisplay(x);
    if (next < keysyms.size()) throw std::runtime_error("no spare keys on display " + display_);
}

void VirtualDisplay::screenshot(const std::filesystem::path& png) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) throw std::runtime_error("cannot open display " + display_);
    const int screen = DefaultScreen(x);
    cairo_surface_t* root = cairo_xlib_surface_create(x, RootWindow(x, screen),
                                                      DefaultVisual(x, screen), width_, height_);
    // Copied into memory first: the X surface must not outlive the connection.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, root, 0, 0);
    cairo_paint(cr);
    // The context holds a reference to `root` as its source, so it must go before `root` can
    // really be freed and the connection closed.
    cairo_destroy(cr);
    cairo_surface_destroy(root);
    XCloseDisplay(x);
    const cairo_status_t status = cairo_surface_write_to_png(image, png.c_str());
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + png.string());
}

// Gives the pixel as 0xRRGGBB. A point outside the image gives 0, which is also black.
unsigned pixelAt(const std::filesystem::path& png, int x, int y) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        throw std::runtime_error("cannot read " + png.string());
    }
    cairo_surface_flush(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    unsigned value = 0;
    if (x >= 0 && y >= 0 && x < cairo_image_surface_get_width(image) &&
        y < cairo_image_surface_get_height(image)) {
        // Rows are `stride` bytes apart and pixels 4: with stride 400, x 2 and y 1 lie at byte
        // 408. The mask drops the top byte, so 0xffff8000 gives 0xff8000.
        value = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffffu;
    }
    cairo_surface_destroy(image);
    return value;
}

}  // namespace platform::ui::window::testing
