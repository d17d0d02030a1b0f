#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"

// The GUI app's end of the two channels it shares with the status widget through the app group:
// the request queue under "ephemeralRequests" in the group's defaults, and the status file
// "WidgetStatusData.json" in the group's container, rewritten under the lock on
// "WidgetStatusData.json.lock".
class WidgetChannel {
  public:
    static constexpr const char* appGroup = "group.Q8H2K6N4R0.brindlemesh.shared";
    static constexpr const char* queueKey = "ephemeralRequests";
    static constexpr const char* widgetKind = "brindlemesh.ios.widget.status";

    // A queued request: the case name and its flag.
    struct Request {
        std::string name;  // "setConnected", "setUsingExitNode" or "setRunningAsExitNode"
        bool flag = false;
        std::string text() const { return name + "(" + (flag ? "true" : "false") + ")"; }
        friend bool operator==(const Request&, const Request&) = default;
    };

    // What the tunnel stand-in is doing, which the status file must show.
    struct Truth {
        bool connected = false;
        bool usingExitNode = false;
        bool runningAsExitNode = false;
        std::string exitNodeID;
        std::string exitNodeLabel;
        std::string crewnetName;
    };

    WidgetChannel(platform::defaults::UserDefaults defaults, std::filesystem::path container);

    // The queue as stored now; nullopt when it holds something that is no list of requests.
    std::optional<std::vector<Request>> pendingRequests() const;
    // Removes the handled requests from the front of the queue, keeping whatever the widget
    // appended since they were read. One atomic read-modify-write of the key.
    void removeHandled(const std::vector<Request>& handled);

    // Under the status file's lock: reads the file, sets the connection and exit-node fields to
    // the truth, drops the pending stamps, keeps the rest, and replaces the file whole.
    // Returns false when the file could not be written.
    bool writeTruth(const Truth& truth) const;

    const std::filesystem::path& container() const { return container_; }

  private:
    platform::defaults::UserDefaults defaults_;
    std::filesystem::path container_;
};
