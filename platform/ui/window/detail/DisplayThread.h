#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/window/WindowContent.h"

typedef struct _GMainLoop GMainLoop;

namespace platform::ui::window::detail {

// The one thread of the process that talks to GTK: it initialises GTK, runs GLib's default main
// context and makes every GTK call. Started on first use and kept until the process exits (GTK
// cannot be initialised twice, nor moved to another thread).
class DisplayThread {
  public:
    static DisplayThread& shared();

    // Whether GTK opened a display; false without DISPLAY and WAYLAND_DISPLAY.
    bool available() const { return available_; }
    // Runs `work` on the display thread, soon; callable from any thread (the display thread
    // too, where it runs on a later turn). Dropped when no display is available.
    void invoke(std::function<void()> work);
    bool isCurrent() const;

    // Display thread only: the desktop's light or dark preference, and a callback for every
    // change of it.
    ColorScheme colorScheme() const { return colorScheme_; }
    void onColorSchemeChanged(std::function<void()> handler);

  private:
    DisplayThread();
    void run();
    // Ends the main loop and waits for the thread; at exit.
    void stop();
    void startColorSchemeMonitor();
    void updateColorScheme();

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    bool available_ = false;
    ColorScheme colorScheme_ = ColorScheme::light;
    // The desktop portal's "color-scheme": 0 no preference, 1 dark, 2 light; -1 unknown.
    int portalScheme_ = -1;
    std::vector<std::function<void()>> schemeHandlers_;

    friend struct DisplayThreadAccess;
};

}  // namespace platform::ui::window::detail
