#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "platform/ui/window/WindowContent.h"

namespace platform::ui::window {

struct WindowOptions {
    std::string title;
    // The content's size in points when the window opens; the user may resize it.
    double width = 400;
    double height = 300;
    double minWidth = 0;
    double minHeight = 0;
    bool resizable = true;
    // The themed icon the desktop shows for the window (a freedesktop icon name).
    std::string iconName;
};

// One GTK 4 window holding one drawing area that shows the frames its content paints.
//
// GTK runs on a display thread of its own, which makes every GTK call of the process; the
// content lives on its executor (the main actor) and is called only there. Input goes from the
// display thread to the content as soon as GTK delivers it; a redraw request makes the content
// paint a frame on its executor into an image at the window's pixel size, which the display
// thread then shows. Nothing polls: an idle window leaves both threads asleep.
//
// Every member may be called from any thread.
class Window {
  public:
    Window(WindowOptions options, std::shared_ptr<WindowContent> content,
           boost::asio::any_io_executor contentExecutor);
    // Closes the window if it is still open, without asking the content.
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Whether a desktop can be reached: DISPLAY or WAYLAND_DISPLAY is set and GTK opened it.
    // The first call starts the display thread.
    static bool displayAvailable();

    void show();
    // Paints a new frame soon; requests that arrive before the content paints are one frame.
    void setNeedsDisplay();
    void setCursor(CursorShape shape);
    // Where the caret is, in points, so that an input method places its candidate list there.
    void setTextCaret(double x, double y, double width, double height);
    void copyText(const std::string& text);
    // Reads the clipboard's text; `done` runs on the content's executor, with nothing when the
    // clipboard holds no text.
    void pasteText(std::function<void(std::optional<std::string>)> done);
    // Closes without asking the content; its closed() follows.
    void close();

    bool isClosed() const;
    // The geometry of the last frame asked for (zero before the window was shown).
    FrameGeometry geometry() const;
    // Called on the display thread after a frame of the content reached the screen, with the
    // number of frames shown so far; for measuring and tests.
    void setFramePresentedHandler(std::function<void(std::uint64_t)> handler);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui::window
