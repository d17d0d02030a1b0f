#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/concurrency/NeverDestroyed.h"

namespace platform::widgetkit {

// The process's door to the widget host: programs ask it to reload widget timelines.
//
// Every request is recorded (in order) and, when a widget host is running, sent to it as one
// datagram on the host's Unix-domain socket: "reloadTimelines <kind>" or "reloadAllTimelines".
// The socket is $BM_WIDGET_HOST_SOCKET, else $XDG_RUNTIME_DIR/brindlemesh/widgets/host (without
// XDG_RUNTIME_DIR: /tmp/brindlemesh-<uid>/widgets/host). No host, or a host that does not keep
// up, costs the caller nothing: the send never blocks and its failure is ignored, as the
// platform's reload requests are fire-and-forget.
class WidgetCenter {
  public:
    static WidgetCenter& shared();

    void reloadTimelines(std::string_view kind);
    void reloadAllTimelines();

    // The kinds asked for so far, oldest first, one entry per request.
    std::vector<std::string> requestedKinds() const;
    std::size_t allTimelinesRequestCount() const;
    void clearRecordedRequests();

    static std::filesystem::path hostSocketPath();

  private:
    friend class concurrency::NeverDestroyed<WidgetCenter>;
    WidgetCenter() = default;
    void notifyHost(std::string_view message) const;

    mutable std::mutex mutex_;
    std::vector<std::string> kinds_;
    std::size_t allRequests_ = 0;
};

}  // namespace platform::widgetkit
