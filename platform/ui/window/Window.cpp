/*
 * Runs a GTK window on the display thread while its content works on an executor, and carries
 * messages between the two. Input goes one way: GTK callbacks translate events and post them to
 * the content through toContent. Frames go the other way: setNeedsDisplay posts paintFrame, which
 * draws into an image surface; takeFrame receives it on the display thread and draw copies it to
 * the screen. One mutex guards what both sides touch, and is released before the content or a
 * handler is called. Public methods that touch GTK pass the shared state along, so it can outlive
 * its Window.
 */
#include "platform/ui/window/Window.h"

#include <cmath>
#include <mutex>

#include <boost/asio/post.hpp>
#include <gtk/gtk.h>

#include "platform/ui/window/detail/DisplayThread.h"

namespace platform::ui::window {

using detail::DisplayThread;

// Held through shared_ptr by the Window, by queued tasks and, while open, by the GTK window
// itself. Callbacks get a plain pointer to it and rely on that last reference.
struct Window::State : std::enable_shared_from_this<Window::State> {
    WindowOptions options;
    std::shared_ptr<WindowContent> content;
    // Nothing else here serialises calls into the content: event order and non-overlapping paints
    // depend on this executor running its tasks one at a time, in the order posted.
    boost::asio::any_io_executor executor;

    // Display thread only.
    GtkWidget* window = nullptr;
    // Doubles as the sign that the window is open: null before open() and again from
    // destroyWindow() on, which the display-thread tasks check before touching GTK.
    GtkWidget* area = nullptr;
    GtkIMContext* im = nullptr;
    // The frame on screen, owned here. It is kept after drawing because GTK may ask for a redraw
    // when no newer frame exists.
    cairo_surface_t* shown = nullptr;
    // Set by takeFrame and cleared by the first draw, so that redrawing the same frame is not
    // counted as presenting it again.
    bool shownIsNew = false;
    std::string cursorName = "default";
    // Last known pointer position in the area; scroll events take theirs from here, since the
    // scroll signal carries none.
    double pointerX = 0;
    double pointerY = 0;
    // For counting multiple clicks.
    guint lastButton = 0;
    guint32 lastPressTime = 0;
    double lastPressX = 0;
    double lastPressY = 0;
    int clickCount = 0;

    // Shared between the threads.
    mutable std::mutex mutex;
    FrameGeometry geometry;
    // Painted but not yet taken by the display thread; owned here until takeFrame moves it to
    // `shown`.
    cairo_surface_t* pendingFrame = nullptr;
    // True from the request until paintFrame starts, so requests in between share one paint.
    bool paintScheduled = false;
    bool closed = false;
    std::uint64_t framesShown = 0;
    std::function<void(std::uint64_t)> presented;

    // Runs on whichever thread drops the last reference; nobody else can reach the surfaces by
    // then, so no lock is needed.
    ~State() {
        if (shown) cairo_surface_destroy(shown);
        if (pendingFrame) cairo_surface_destroy(pendingFrame);
    }

    // Runs `call` with the content on its executor, unless the window closed by then.
    template <class F>
    void toContent(F call) {
        // The task holds a reference, so the state and its content live until it has run.
        boost::asio::post(executor, [self = shared_from_this(), call = std::move(call)]() mutable {
            {
                // Checked when the task runs, not when it is posted, so events still queued when
                // the window closes are dropped. The lock ends before the call because the content
                // may ask for a repaint or the geometry, which take the same non-recursive mutex.
                std::lock_guard lock(self->mutex);
                if (self->closed) return;
            }
            call(*self->content);
        });
    }

    // Callable from any thread. Three calls before the paint starts give one paint; a call after
    // close gives none.
    void setNeedsDisplay() {
        {
            std::lock_guard lock(mutex);
            if (paintScheduled || closed) return;
            paintScheduled = true;
        }
        boost::asio::post(executor, [self = shared_from_this()] { self->paintFrame(); });
    }

    // On the content's executor.
    void paintFrame() {
        FrameGeometry g;
        {
            std::lock_guard lock(mutex);
            // Cleared before painting, not after: a change made while the content paints then
            // schedules another paint instead of being lost in this one.
            paintScheduled = false;
            if (closed) return;
            // A copy, so that the whole frame is painted for one size and scale even if the window
            // is resized meanwhile.
            g = geometry;
        }
        if (g.width <= 0 || g.height <= 0) return;  // asked again once the window has a size
        // The surface is sized in device pixels: 800 by 600 at scale 2 gives 1600 by 1200.
        // Rounding up keeps a fractional edge inside the surface.
        const int pixelWidth = static_cast<int>(std::ceil(g.width * g.scale));
        const int pixelHeight = static_cast<int>(std::ceil(g.height * g.scale));
        cairo_surface_t* frame =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
        // Lets the content draw in the window's units: with scale 2, a line at x = 10 lands on
        // pixel 20.
        cairo_surface_set_device_scale(frame, g.scale, g.scale);
        cairo_t* cr = cairo_create(frame);
        // Painted without the lock, so a slow paint does not hold up the display thread.
        content->paint(cr, g);
        cairo_destroy(cr);
        // Finishes pending drawing before the surface passes to the other thread.
        cairo_surface_flush(frame);
        {
            std::lock_guard lock(mutex);
            // The display thread has not taken the previous frame yet; it is out of date now and
            // is dropped without being shown.
            if (pendingFrame) cairo_surface_destroy(pendingFrame);
            pendingFrame = frame;
        }
        DisplayThread::shared().invoke([self = shared_from_this()] { self->takeFrame(); });
    }

    // Display thread.
    void takeFrame() {
        cairo_surface_t* frame = nullptr;
        {
            std::lock_guard lock(mutex);
            frame = pendingFrame;
            pendingFrame = nullptr;
        }
        // When two frames were painted before the first takeFrame ran, that call took the newer
        // one and the second finds nothing.
        if (!frame) return;
        if (shown) cairo_surface_destroy(shown);
        shown = frame;
        shownIsNew = true;
        // After a close there is no area to redraw; the frame just stays in `shown` until the
        // state is destroyed.
        if (area) gtk_widget_queue_draw(area);
    }

    // Display thread. Reached from a resize, a scale change and a change of colour scheme, any of
    // which may need a new frame.
    void updateGeometry() {
        if (!area) return;
        FrameGeometry g;
        g.width = gtk_widget_get_width(area);
        g.height = gtk_widget_get_height(area);
        g.scale = std::max(1, gtk_widget_get_scale_factor(area));
        g.colorScheme = DisplayThread::shared().colorScheme();
        {
            std::lock_guard lock(mutex);
            // Stops here when nothing changed, so repeated notifications cause no repaint.
            if (g == geometry) return;
            geometry = g;
        }
        // Outside the block above because setNeedsDisplay locks the same mutex.
        setNeedsDisplay();
    }

    void open();
    void destroyWindow();
};

namespace {

using State = Window::State;

// Tests each mask separately, so combinations add up and other state bits, such as held pointer
// buttons, are ignored.
Modifiers modifiersOf(GdkModifierType state) {
    Modifiers m = 0;
    if (state & GDK_SHIFT_MASK) m |= shiftKey;
    if (state & GDK_CONTROL_MASK) m |= controlKey;
    if (state & GDK_ALT_MASK) m |= optionKey;
    if (state & GDK_SUPER_MASK) m |= commandKey;
    return m;
}

// Folds keypad variants into the main key. Shift+Tab arrives as ISO_Left_Tab and becomes `tab`
// too; the shift is still found in the modifiers. `other` tells keyPressed to try the key as a
// character.
Key keyOf(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return Key::returnKey;
        case GDK_KEY_Escape: return Key::escape;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_KP_Tab: return Key::tab;
        case GDK_KEY_BackSpace: return Key::backspace;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return Key::deleteForward;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return Key::left;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return Key::right;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return Key::up;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return Key::down;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: return Key::home;
        case GDK_KEY_End:
        case GDK_KEY_KP_End: return Key::end;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: return Key::pageUp;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: return Key::pageDown;
        default: return Key::other;
    }
}

// g_unichar_to_utf8 writes at most six bytes and no terminator, so the string is built from the
// returned length.
std::string utf8(gunichar c) {
    char buffer[8] = {};
    int n = g_unichar_to_utf8(c, buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
}

PointerButton buttonOf(guint button) {
    switch (button) {
        case GDK_BUTTON_PRIMARY: return PointerButton::primary;
        case GDK_BUTTON_MIDDLE: return PointerButton::middle;
        case GDK_BUTTON_SECONDARY: return PointerButton::secondary;
        default: return PointerButton::other;
    }
}

// GTK's draw function, on the display thread. It only copies the latest finished frame, so right
// after a resize the frame of the old size appears until the content has painted a new one.
void draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (!self->shown) {
        // Until the first frame: the window background of the scheme, not garbage.
        const bool dark = DisplayThread::shared().colorScheme() == ColorScheme::dark;
        const double grey = dark ? 50.0 / 255 : 236.0 / 255;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
        return;
    }
    // Replaces the pixels beneath instead of blending, so the frame's own alpha is what ends up in
    // the area.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, self->shown, 0, 0);
    cairo_paint(cr);
    if (self->shownIsNew) {
        self->shownIsNew = false;
        std::function<void(std::uint64_t)> presented;
        std::uint64_t count = 0;
        {
            std::lock_guard lock(self->mutex);
            count = ++self->framesShown;
            // Copied under the lock and called after it, so the handler may itself replace the
            // handler or read the geometry. It runs on the display thread; the first frame drawn
            // reports 1.
            presented = self->presented;
        }
        if (presented) presented(count);
    }
}

void resized(GtkDrawingArea*, int, int, gpointer data) { static_cast<State*>(data)->updateGeometry(); }

void scaleChanged(GObject*, GParamSpec*, gpointer data) {
    static_cast<State*>(data)->updateGeometry();
}

void motionEnter(GtkEventControllerMotion*, double x, double y, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->pointerX = x;
    self->pointerY = y;
    self->toContent([x, y](WindowContent& c) { c.pointerEntered(x, y); });
}

void motion(GtkEventControllerMotion*, double x, double y, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Drops a motion event that repeats the known position, including the one motionEnter has just
    // reported.
    if (x == self->pointerX && y == self->pointerY) return;
    self->pointerX = x;
    self->pointerY = y;
    self->toContent([x, y](WindowContent& c) { c.pointerMoved(x, y); });
}

void motionLeave(GtkEventControllerMotion*, gpointer data) {
    static_cast<State*>(data)->toContent([](WindowContent& c) { c.pointerLeft(); });
}

// Raw button events: a click gesture would swallow the release of a drag.
gboolean legacyEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    const GdkEventType type = gdk_event_get_event_type(event);
    // Other events go on to the remaining controllers; so do button events without a position.
    if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) return FALSE;
    double x = 0, y = 0;
    if (!gdk_event_get_position(event, &x, &y)) return FALSE;
    // Event positions are the surface's; the area's own are what the content wants.
    GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkNative* native = gtk_widget_get_native(widget);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    double wx = x - sx, wy = y - sy;
    // Two steps: subtracting the surface transform gives coordinates in the native widget, and
    // translating those gives the area's own.
    gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, x - sx, y - sy, &wx, &wy);
    const guint button = gdk_button_event_get_button(event);
    PointerEvent e;
    e.x = wx;
    e.y = wy;
    e.button = buttonOf(button);
    e.modifiers = modifiersOf(gdk_event_get_modifier_state(event));
    if (type == GDK_BUTTON_PRESS) {
        // Brings keyboard input back to the area; if it had no focus, focusEnter follows from
        // this.
        gtk_widget_grab_focus(widget);
        // Used only if the settings give no values of their own.
        int doubleClickTime = 400, doubleClickDistance = 5;
        g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &doubleClickTime,
                     "gtk-double-click-distance", &doubleClickDistance, nullptr);
        const guint32 time = gdk_event_get_time(event);
        // A press continues the series if button, time and place all fit. With a limit of 400 ms,
        // presses at 1000, 1300 and 1800 count 1, 2 and 1, as the last gap is 500. The unsigned
        // difference stays right when the 32-bit event time wraps round.
        const bool again = self->clickCount > 0 && button == self->lastButton &&
                           time - self->lastPressTime <= static_cast<guint32>(doubleClickTime) &&
                           std::abs(wx - self->lastPressX) <= doubleClickDistance &&
                           std::abs(wy - self->lastPressY) <= doubleClickDistance;
        self->clickCount = again ? self->clickCount + 1 : 1;
        self->lastButton = button;
        self->lastPressTime = time;
        self->lastPressX = wx;
        self->lastPressY = wy;
        e.clickCount = self->clickCount;
        self->toContent([e](WindowContent& c) { c.buttonPressed(e); });
    } else {
        // A release repeats the count of the latest press, so the content can match a double
        // click's release to its press.
        e.clickCount = self->clickCount;
        self->toContent([e](WindowContent& c) { c.buttonReleased(e); });
    }
    return TRUE;
}

gboolean scrolled(GtkEventControllerScroll* controller, double dx, double dy, gpointer data) {
    auto* self = static_cast<State*>(data);
    // A wheel notch is three lines; touchpads report points already.
    const double factor =
        gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL ? 40.0 : 1.0;
    // One wheel notch, dy = 1, becomes 40, while a touchpad's 3.5 stays 3.5.
    ScrollEvent e{self->pointerX, self->pointerY, dx * factor, dy * factor};
    self->toContent([e](WindowContent& c) { c.scrolled(e); });
    return TRUE;
}

// Gets the keys the input method did not consume. TRUE ends GTK's handling of the key, FALSE lets
// it go on.
gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                    gpointer data) {
    auto* self = static_cast<State*>(data);
    KeyEvent e;
    e.key = keyOf(keyval);
    e.modifiers = modifiersOf(state);
    if (e.key == Key::other) {
        // Lower case, so that a shortcut names the same character with or without Shift:
        // Ctrl+Shift+C gives "c" with both modifiers set.
        const gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
        if (c != 0 && g_unichar_isprint(c)) {
            // Shift is left out of the test: Shift with a letter is typing, not a shortcut.
            if (e.modifiers & (controlKey | optionKey | commandKey)) {
                e.key = Key::character;
                e.characters = utf8(c);
            } else {
                // Printable text the input method let through: text all the same.
                std::string text = utf8(gdk_keyval_to_unicode(keyval));
                // Uses the original keyval, so the case survives: Shift+A commits "A".
                self->toContent([text](WindowContent& content) { content.textCommitted(text); });
                return TRUE;
            }
        }
    }
    if (e.key == Key::other) return FALSE;
    self->toContent([e](WindowContent& c) { c.keyPressed(e); });
    // Also Tab: the content moves its own focus, GTK's focus chain has nothing else to visit.
    return TRUE;
}

void imCommit(GtkIMContext*, const char* text, gpointer data) {
    std::string committed = text ? text : "";
    if (committed.empty()) return;
    static_cast<State*>(data)->toContent(
        [committed](WindowContent& c) { c.textCommitted(committed); });
}

// Unlike a commit, an empty string is passed on: it tells the content that the composition has
// ended.
void imPreeditChanged(GtkIMContext* im, gpointer data) {
    gchar* text = nullptr;
    gtk_im_context_get_preedit_string(im, &text, nullptr, nullptr);
    std::string preedit = text ? text : "";
    g_free(text);
    static_cast<State*>(data)->toContent([preedit](WindowContent& c) { c.preeditChanged(preedit); });
}

void focusEnter(GtkEventControllerFocus*, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->im) gtk_im_context_focus_in(self->im);
    self->toContent([](WindowContent& c) { c.focusChanged(true); });
}

void focusLeave(GtkEventControllerFocus*, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->im) gtk_im_context_focus_out(self->im);
    self->toContent([](WindowContent& c) { c.focusChanged(false); });
}

// TRUE keeps GTK from destroying the window itself. If the content agrees, destroyWindow is queued
// on the display thread; if not, nothing more happens.
gboolean closeRequest(GtkWindow*, gpointer data) {
    auto* self = static_cast<State*>(data);
    // The content decides on its own thread; until then the window stays.
    self->toContent([weak = std::weak_ptr<State>(self->shared_from_this())](WindowContent& c) {
        if (!c.closeRequested()) return;
        if (auto state = weak.lock()) {
            DisplayThread::shared().invoke([state] { state->destroyWindow(); });
        }
    });
    return TRUE;
}

// Drops the window's reference when GTK frees its data; if it was the last one, the state is
// destroyed here.
void releaseState(gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }

}  // namespace

void State::open() {
    // A second show() does nothing, and a closed window does not open again. `closed` can be read
    // without the lock because it is written only on this same thread.
    if (window || closed) return;
    window = gtk_window_new();
    // GTK's references keep the state alive as long as the window is.
    g_object_set_data_full(G_OBJECT(window), "bm-window-state",
                           new std::shared_ptr<State>(shared_from_this()), releaseState);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(options.width),
                                static_cast<int>(options.height));
    gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);
    if (!options.iconName.empty()) {
        gtk_window_set_icon_name(GTK_WINDOW(window), options.iconName.c_str());
    }
    g_signal_connect(window, "close-request", G_CALLBACK(closeRequest), this);

    area = gtk_drawing_area_new();
    // As the area is the window's only child, its minimum size limits how small the window can
    // get.
    gtk_widget_set_size_request(area, static_cast<int>(options.minWidth),
                                static_cast<int>(options.minHeight));
    gtk_widget_set_focusable(area, TRUE);
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_vexpand(area, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw, this, nullptr);
    g_signal_connect(area, "resize", G_CALLBACK(resized), this);
    g_signal_connect(area, "notify::scale-factor", G_CALLBACK(scaleChanged), this);

    GtkEventController* motionController = gtk_event_controller_motion_new();
    g_signal_connect(motionController, "enter", G_CALLBACK(motionEnter), this);
    g_signal_connect(motionController, "motion", G_CALLBACK(motion), this);
    g_signal_connect(motionController, "leave", G_CALLBACK(motionLeave), this);
    gtk_widget_add_controller(area, motionController);

    GtkEventController* legacy = gtk_event_controller_legacy_new();
    g_signal_connect(legacy, "event", G_CALLBACK(legacyEvent), this);
    gtk_widget_add_controller(area, legacy);

    GtkEventController* scroll =
        gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(scrolled), this);
    gtk_widget_add_controller(area, scroll);

    im = gtk_im_multicontext_new();
    gtk_im_context_set_client_widget(im, area);
    g_signal_connect(im, "commit", G_CALLBACK(imCommit), this);
    g_signal_connect(im, "preedit-changed", G_CALLBACK(imPreeditChanged), this);
    GtkEventController* keys = gtk_event_controller_key_new();
    // Keys go to the input method first: what it composes arrives through imCommit and
    // imPreeditChanged, the rest through keyPressed.
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), im);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), this);
    gtk_widget_add_controller(area, keys);

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(focusEnter), this);
    g_signal_connect(focus, "leave", G_CALLBACK(focusLeave), this);
    gtk_widget_add_controller(area, focus);

    gtk_window_set_child(GTK_WINDOW(window), area);
    // The handler is held by the shared display thread, so a strong reference there could keep a
    // closed window's state alive.
    auto weak = std::weak_ptr<State>(shared_from_this());
    DisplayThread::shared().onColorSchemeChanged([weak] {
        if (auto state = weak.lock()) state->updateGeometry();
    });
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(area);
}

// Reached from close(), the destructor and an accepted close request, in any order; later calls
// return at the first check. A window closed before it was ever opened still gets marked closed
// and its content told.
void State::destroyWindow() {
    {
        std::lock_guard lock(mutex);
        if (closed && !window) return;
    }
    GtkWidget* doomed = window;
    // Members are cleared and `closed` is set before GTK tears anything down, so callbacks fired
    // by the teardown find no area or input method, and what they post to the content is dropped.
    window = nullptr;
    area = nullptr;
    bool wasClosed = false;
    {
        std::lock_guard lock(mutex);
        wasClosed = closed;
        closed = true;
    }
    // The input method lets go of the area before the area goes.
    GtkIMContext* doomedIm = im;
    im = nullptr;
    if (doomedIm) gtk_im_context_set_client_widget(doomedIm, nullptr);
    // The window's data holds a reference to this state; the caller holds another.
    if (doomed) gtk_window_destroy(GTK_WINDOW(doomed));
    if (doomedIm) g_object_unref(doomedIm);
    // Last, so that a program that ends when its window closed finds GTK done with it.
    if (!wasClosed) {
        // Posted directly, since toContent would drop the call now that `closed` is set.
        boost::asio::post(executor, [self = shared_from_this()] { self->content->closed(); });
    }
}

// Touches no GTK: the window is created by open(), once show() is called.
Window::Window(WindowOptions options, std::shared_ptr<WindowContent> content,
               boost::asio::any_io_executor contentExecutor)
    : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    state_->content = std::move(content);
    state_->executor = std::move(contentExecutor);
}

// The queued task holds its own reference to the state, so it does not need this object any more.
Window::~Window() { close(); }

bool Window::displayAvailable() { return DisplayThread::shared().available(); }

void Window::show() {
    DisplayThread::shared().invoke([state = state_] { state->open(); });
}

void Window::setNeedsDisplay() { state_->setNeedsDisplay(); }

void Window::setCursor(CursorShape shape) {
    const char* name = shape == CursorShape::pointingHand ? "pointer"
                       : shape == CursorShape::iBeam      ? "text"
                                                          : "default";
    DisplayThread::shared().invoke([state = state_, name = std::string(name)] {
        // Skips repeated requests. Without an area the name is not recorded either, so a shape
        // asked for before the window opens has to be asked for again.
        if (!state->area || state->cursorName == name) return;
        state->cursorName = name;
        gtk_widget_set_cursor_from_name(state->area, name.c_str());
    });
}

void Window::setTextCaret(double x, double y, double width, double height) {
    DisplayThread::shared().invoke([state = state_, x, y, width, height] {
        if (!state->im) return;
        // In the area's coordinates, where the input method places its candidate window. Fractions
        // are cut off, so a caret 0.5 wide would become 0; the width is kept at 1 or more.
        GdkRectangle rect{static_cast<int>(x), static_cast<int>(y),
                          std::max(1, static_cast<int>(width)), static_cast<int>(height)};
        gtk_im_context_set_cursor_location(state->im, &rect);
    });
}

void Window::copyText(const std::string& text) {
    DisplayThread::shared().invoke([state = state_, text] {
        if (!state->area) return;
        gdk_clipboard_set_text(gtk_widget_get_clipboard(state->area), text.c_str());
    });
}

namespace {

// Carries a paste through GTK's asynchronous read; its reference keeps the state, and so the
// executor, alive even if the window closes meanwhile.
struct PasteRequest {
    std::shared_ptr<State> state;
    std::function<void(std::optional<std::string>)> done;
};

void pasteRead(GObject* clipboard, GAsyncResult* result, gpointer data) {
    // Takes ownership back from GTK's untyped pointer, so the request is freed however this ends.
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
    std::optional<std::string> value;
    // A failed read or a clipboard without text gives null, which reaches the caller as nullopt,
    // distinct from an empty string.
    if (text) value = std::string(text);
    g_free(text);
    // Not sent through toContent: the caller gets an answer even when the window has closed in the
    // meantime.
    boost::asio::post(request->state->executor,
                      [done = std::move(request->done), value] { done(value); });
}

}  // namespace

// The answer is posted to the content's executor on each path, not given inside this call; without
// a display or an open window it is nullopt.
void Window::pasteText(std::function<void(std::optional<std::string>)> done) {
    if (!DisplayThread::shared().available()) {
        boost::asio::post(state_->executor, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    DisplayThread::shared().invoke([state = state_, done = std::move(done)]() mutable {
        if (!state->area) {
            boost::asio::post(state->executor, [done = std::move(done)] { done(std::nullopt); });
            return;
        }
        gdk_clipboard_read_text_async(gtk_widget_get_clipboard(state->area), nullptr, pasteRead,
                                      new PasteRequest{state, std::move(done)});
    });
}

void Window::close() {
    DisplayThread::shared().invoke([state = state_] { state->destroyWindow(); });
}

bool Window::isClosed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

// Holds default values until the area has first been given a size. Callable from any thread, as is
// isClosed().
FrameGeometry Window::geometry() const {
    std::lock_guard lock(state_->mutex);
    return state_->geometry;
}

// The handler is called on the display thread, so work for the content has to be posted to its
// executor.
void Window::setFramePresentedHandler(std::function<void(std::uint64_t)> handler) {
    std::lock_guard lock(state_->mutex);
    state_->presented = std::move(handler);
}

}  // namespace platform::ui::window
