#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "share/send/SkiffSendStatus.h"
#include "share/targets/SkiffSelectorViewModel.h"
#include "share/targets/SkiffSetupState.h"
#include "share/targets/SkiffTargetSet.h"
#include "share/targets/SkiffTargetViewModel.h"

// What the sheet would show, as the JSON that bm-share-headless prints: one object per part of
// the view model, so that a line is printed only for the part that changed. Main actor only.
namespace sheetsnapshot {

// {"name": "ada-macbook", "description": "macOS", "icon": "desktopcomputer", "online": true,
//  "marked": {"name": ["mac"], "description": ["mac"]}}: "marked" lists the marked stretches of
// each text, in order.
nlohmann::ordered_json row(const SkiffTargetViewModel& row);
// {"title": "Ada Example", "ownership": "selfOwned", "filter": null | ["mac"], "rows": [...]}
nlohmann::ordered_json section(const SkiffTargetSet& section);
// {"setupState": "complete"} or {"setupState": "targetLoadingFailed", "error": "…"}
nlohmann::ordered_json setupState(const SkiffSetupState& state);
// {"files": [{"name", "description", "path"}...], "expectedFileCount": n}
nlohmann::ordered_json files(const SkiffSelectorViewModel& model);
// {"sections": [...]}
nlohmann::ordered_json sections(const SkiffSelectorViewModel& model);
// {"recent": [...]}
nlohmann::ordered_json recent(const SkiffSelectorViewModel& model);
// {"nodeCounts": {"selfOwned": 5, ...}}
nlohmann::ordered_json nodeCounts(const SkiffSelectorViewModel& model);
// {"send": {"device": "…", "status": "sent", "count": 2, "of": 3}}; "progress" for sending,
// "reason" for failure.
nlohmann::ordered_json sendStatus(const std::string& device, const SkiffSendStatus& status);

}  // namespace sheetsnapshot
