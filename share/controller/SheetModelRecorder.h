#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "backendlink/FileTarget.h"
#include "platform/ui/observable/Signal.h"
#include "share/manager/SkiffManager.h"

// The share sheet's state for the host's --print-model step: what the view model publishes, each
// row's send, and the order of set-up states and send statuses seen since the host began to
// watch. Main actor only. The shape, one object on one line:
//
//   {"setup": {"state": "complete", "error": null, "history": ["inprogress", "complete"]},
//    "files": [{"name": "notes.txt", "description": "Plain Text - 7 bytes", "path": "/…"}],
//    "expectedFileCount": 1,
//    "nodeCounts": {"selfOwned": 5},
//    "recent": [ROW…],
//    "sections": [{"header": "Ada Example", "ownership": "selfOwned", "filter": ["mac"] | null,
//                  "marked": {"header": []}, "rows": [ROW…]}]}
//
//   ROW: {"name": "ada-macbook", "description": "macOS", "icon": "desktopcomputer",
//         "online": true, "marked": {"name": ["mac"], "description": ["mac"]},
//         "send": {"status": "sent", "count": 2, "of": 2,
//                  "history": ["pending", "sending", "sent"]}}
//
// "error" is the set-up error's description or null. "marked" lists the stretches of each text
// that the search marked, in order. "send" has "progress" (0 to 1) while sending, "count" and
// "of" once sent, "reason" for a failure; its "history" lists each status once per change (a
// run of progress values counts once), from when the row's sender was first watched. Names the
// shell cannot show as UTF-8 (file names are bytes) are written with U+FFFD.
class SheetModelRecorder {
  public:
    // Starts watching the set-up state: the present one is the history's first entry.
    explicit SheetModelRecorder(SkiffManager& manager);
    SheetModelRecorder(const SheetModelRecorder&) = delete;
    SheetModelRecorder& operator=(const SheetModelRecorder&) = delete;

    // Watches the senders the views have made since the last call (the views make a row's
    // sender when they first show the row, before it can be tapped).
    void watchNewSenders(const SkiffManager& manager);

    nlohmann::ordered_json describe(const SkiffManager& manager);
    // describe() as the line the host prints.
    std::string describeLine(const SkiffManager& manager);

  private:
    nlohmann::ordered_json row(const SkiffManager& manager, const SkiffTargetViewModel& row) const;
    nlohmann::ordered_json send(const SkiffManager& manager, const FileTarget& target) const;

    std::vector<std::string> setupHistory_;
    std::unordered_map<FileTarget, std::vector<std::string>> sendHistories_;
    std::vector<platform::ui::ScopedConnection> connections_;
};
