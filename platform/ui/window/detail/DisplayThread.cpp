/*
 * Runs GTK's main loop on one background thread, hands it work from other threads and works out
 * whether the desktop is light or dark. The constructor starts the thread and waits until GTK has
 * tried to open a display; from then on invoke() queues closures that the loop runs. The scheme
 * comes from the desktop portal, which answers later over D-Bus, and from GTK's own settings; both
 * lead to updateColorScheme(), which tells the handlers about a change. That state has no lock,
 * because it belongs to the display thread.
 */
#include "platform/ui/window/detail/DisplayThread.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtk/gtk.h>

namespace platform::ui::window::detail {

namespace {

std::thread::id displayThreadId;

gboolean runInvoked(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// Frees the closure once GLib drops the source, which happens after a single run because
// runInvoked() returns G_SOURCE_REMOVE.
void deleteInvoked(gpointer data) { delete static_cast<std::function<void()>*>(data); }

bool hasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Portals of different ages wrap the value in one or two variants.
int unwrapScheme(GVariant* value) {
    // Takes a reference of its own, so that the loop can release each layer alike and the caller
    // still owns what it passed. A uint32 1 inside two variants takes two turns and gives 1; a
    // value of another type gives -1, unknown.
    g_variant_ref(value);
    while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    int scheme = -1;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        scheme = static_cast<int>(g_variant_get_uint32(value));
    }
    g_variant_unref(value);
    return scheme;
}

}  // namespace

struct DisplayThreadAccess {
    static void portalRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<DisplayThread*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            // No portal on this desktop (or none that knows the setting): GTK's settings decide.
            g_error_free(error);
            return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        self->portalScheme_ = unwrapScheme(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        self->updateColorScheme();
    }

    static void portalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<DisplayThread*>(data);
        const gchar* nameSpace = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // g_variant_get() needs a matching type, so other signals are dropped first. The two
        // strings are borrowed from `parameters`; only `value` must be released.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
        if (std::strcmp(nameSpace, "org.freedesktop.appearance") == 0 &&
            std::strcmp(key, "color-scheme") == 0) {
            self->portalScheme_ = unwrapScheme(value);
            self->updateColorScheme();
        }
        g_variant_unref(value);
    }

    static void busReady(GObject*, GAsyncResult* result, gpointer data) {
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) return;
        // Subscribes before it reads, so that a change between the two is not missed.
        g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
            "SettingChanged", "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
            G_DBUS_SIGNAL_FLAGS_NONE, portalChanged, data, nullptr);
        g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop",
                               "/org/freedesktop/portal/desktop",
                               "org.freedesktop.portal.Settings", "Read",
                               g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                               portalRead, data);
        // The connection stays open for the signal; the process keeps it until it exits.
    }

    static void settingsChanged(GObject*, GParamSpec*, gpointer data) {
        static_cast<DisplayThread*>(data)->updateColorScheme();
    }
};

DisplayThread& DisplayThread::shared() {
    // Never destroyed: the thread runs until the process exits.
    static DisplayThread* thread = new DisplayThread();
    return *thread;
}

DisplayThread::DisplayThread() {
    if (!hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY")) return;
    std::promise<void> started;
    // The thread must not call shared() before `started` is set, since the caller is still
    // initialising that static and both would wait for ever. `started` lives on the constructor's
    // stack, so the constructor may not return before it is set.
    thread_ = std::thread([this, &started] {
        displayThreadId = std::this_thread::get_id();
        if (!g_get_prgname()) {
            std::error_code ec;
            auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
            if (!ec) g_set_prgname(exe.filename().c_str());
        }
        available_ = gtk_init_check();
        // Runs before `started` is set, so that colorScheme_ has a first value when shared()
        // returns.
        if (available_) startColorSchemeMonitor();
        started.set_value();
        if (available_) run();
    });
    started.get_future().wait();
    if (!available_) {
        thread_.join();
        return;
    }
    // GTK stops before the program's own statics go, which its callbacks may still use.
    std::atexit([] { shared().stop(); });
}

void DisplayThread::run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
}

void DisplayThread::stop() {
    if (!thread_.joinable() || isCurrent()) return;
    // Quits through the queue, because a quit before g_main_loop_run() starts would be lost; by
    // the time this closure runs, loop_ is set.
    invoke([this] { g_main_loop_quit(loop_); });
    thread_.join();
}

bool DisplayThread::isCurrent() const { return std::this_thread::get_id() == displayThreadId; }

void DisplayThread::invoke(std::function<void()> work) {
    if (!available_) return;
    // The default priority puts the work level with GTK's events rather than behind them, where an
    // idle source normally is. The source owns the heap copy until deleteInvoked().
    g_idle_add_full(G_PRIORITY_DEFAULT, runInvoked, new std::function<void()>(std::move(work)),
                    deleteInvoked);
}

void DisplayThread::onColorSchemeChanged(std::function<void()> handler) {
    // Handlers are never removed, so what they capture must last as long as the loop. The current
    // scheme is not reported on registration.
    schemeHandlers_.push_back(std::move(handler));
}

void DisplayThread::startColorSchemeMonitor() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings) {
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(DisplayThreadAccess::settingsChanged), this);
        g_signal_connect(settings, "notify::gtk-theme-name",
                         G_CALLBACK(DisplayThreadAccess::settingsChanged), this);
    }
    updateColorScheme();
    // The desktop portal carries the preference of current desktops; its answer comes later
    // and repaints what is shown by then.
    if (hasEnv("DBUS_SESSION_BUS_ADDRESS") || hasEnv("XDG_RUNTIME_DIR")) {
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, DisplayThreadAccess::busReady, this);
    }
}

void DisplayThread::updateColorScheme() {
    ColorScheme scheme = ColorScheme::light;
    // The portal's 1 and 2 are final; 0 and -1 fall through to GTK. There GTK_THEME replaces the
    // theme's name, so Adwaita:dark or Adwaita-dark gives dark, while the prefer-dark setting
    // counts whatever the name is.
    if (portalScheme_ == 1) {
        scheme = ColorScheme::dark;
    } else if (portalScheme_ != 2) {
        gboolean preferDark = FALSE;
        gchar* themeName = nullptr;
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark,
                         "gtk-theme-name", &themeName, nullptr);
        }
        std::string theme = themeName ? themeName : "";
        g_free(themeName);
        if (const char* forced = std::getenv("GTK_THEME")) theme = forced;
        auto endsWith = [&theme](const char* suffix) {
            std::string s = suffix;
            return theme.size() >= s.size() && theme.compare(theme.size() - s.size(), s.size(), s) == 0;
        };
        if (preferDark || endsWith("-dark") || endsWith(":dark")) scheme = ColorScheme::dark;
    }
    if (scheme == colorScheme_) return;
    // Stored before the handlers run, so that they read the new scheme from colorScheme().
    colorScheme_ = scheme;
    for (auto& handler : schemeHandlers_) handler();
}

}  // namespace platform::ui::window::detail
