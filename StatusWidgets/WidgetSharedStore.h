#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StatusWidgets/EphemeralRequest.h"
#include "StatusWidgets/ReloadThrottle.h"
#include "platform/defaults/UserDefaults.h"

// What the widget shares with the GUI app through their app group: the request queue in the
// group's defaults, the group's container (home of the status file) and the throttled timeline
// reloads. Nothing here reports a failure: reads fall back, failed writes are dropped.
class WidgetSharedStore {
  public:
    using EphemeralRequest = ::EphemeralRequest;

    static constexpr const char* appGroup = "group.Q8H2K6N4R0.brindlemesh.shared";
    static constexpr const char* requestsKey = "ephemeralRequests";
    static constexpr const char* widgetKind = "brindlemesh.ios.widget.status";

    // The group's suite, or the standard defaults when the suite cannot be made. Made once.
    static platform::defaults::UserDefaults& defaults();
    // The group's container when this program is entitled to it. Worked out once.
    static const std::optional<std::filesystem::path>& containerURL();

    // Appends the request to the queue. The append is one atomic read-modify-write of the key,
    // so an app that rewrites the queue at the same time cannot make it vanish.
    static void enqueue(const EphemeralRequest& request);
    // The queue under key; nothing when absent, not data, or not decodable.
    static std::optional<std::vector<EphemeralRequest>> loadRequests(std::string_view key);
    static void saveRequests(const std::vector<EphemeralRequest>& requests, std::string_view key);

    // Reloads the widget's timelines, unforced ones at most once per 2 seconds.
    static void requestTimelineReload(bool force);
    // The process's throttle (for a look at its state).
    static ReloadThrottle& reloadThrottle();

    // The queue's list as stored (data holding a JSON array), or nothing.
    static std::optional<std::vector<EphemeralRequest>> decodeStored(
        const platform::foundation::PlistValue* stored);
};
