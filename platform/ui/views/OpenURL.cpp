/*
 * Opens links through a process-wide handler if one is set, otherwise through the workspace,
 * logging links that cannot be parsed or opened. The mutex guards the handler.
 */
#include <mutex>

#include "platform/oslog/Logger.h"
#include "platform/ui/views/View.h"
#include "platform/ui/workspace/NSWorkspace.h"

namespace platform::ui {

namespace {
std::mutex mutex;
std::function<void(const std::string&)> handler;
}  // namespace

// Returns the previous handler so that a caller can put it back; an empty function restores the
// workspace route.
std::function<void(const std::string&)> setOpenURLHandler(std::function<void(const std::string&)> h) {
    std::lock_guard lock(mutex);
    return std::exchange(handler, std::move(h));
}

void openURL(const std::string& url) {
    std::function<void(const std::string&)> h;
    {
        std::lock_guard lock(mutex);
        // Copied so that the call runs without the lock; a handler that itself calls openURL or
        // setOpenURLHandler would otherwise deadlock on this non-recursive mutex.
        h = handler;
    }
    if (h) {
        h(url);
        return;
    }
    static const oslog::Logger log("brindlemesh.platform.ui", "links");
    const auto parsed = foundation::URL::fromString(url);
    if (!parsed) {
        log.error("Cannot open " + url + ": not a URL");
        return;
    }
    if (!NSWorkspace::shared().openURL(*parsed)) log.error("Cannot open " + url + ": no handler");
}

}  // namespace platform::ui
