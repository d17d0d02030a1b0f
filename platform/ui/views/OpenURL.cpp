#include <gio/gio.h>

#include <mutex>

#include "platform/oslog/Logger.h"
#include "platform/ui/views/View.h"

namespace platform::ui {

namespace {
std::mutex mutex;
std::function<void(const std::string&)> handler;
}  // namespace

std::function<void(const std::string&)> setOpenURLHandler(std::function<void(const std::string&)> h) {
    std::lock_guard lock(mutex);
    return std::exchange(handler, std::move(h));
}

void openURL(const std::string& url) {
    std::function<void(const std::string&)> h;
    {
        std::lock_guard lock(mutex);
        h = handler;
    }
    if (h) {
        h(url);
        return;
    }
    // The desktop's default handler for the scheme (through the portal when sandboxed).
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        static const oslog::Logger log("brindlemesh.platform.ui", "links");
        log.error("Cannot open " + url + ": " + (error ? error->message : "no handler"));
        if (error) g_error_free(error);
    }
}

}  // namespace platform::ui
