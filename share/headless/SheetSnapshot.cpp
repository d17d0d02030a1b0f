/*
 * Turns each part of the view model into a JSON object with a key of its own, so a reader can tell
 * the lines apart by that key. Rows and sections are the nested pieces that the larger parts are
 * built from. The functions only read the model. Members keep the order in which they are added,
 * so equal state gives equal text, and HeadlessSheet relies on that when it compares a line with
 * the one printed before.
 */
#include "share/headless/SheetSnapshot.h"

#include "backendlink/ErrorDescription.h"

namespace sheetsnapshot {

namespace {

using nlohmann::ordered_json;

// The stretches of the text that the search marked (they carry a background colour).
ordered_json marked(const platform::foundation::NSAttributedString& text) {
    // Starts as an array so that a text without marks gives [] and not null.
    ordered_json out = ordered_json::array();
    const auto& attributed = text.attributedString();
    for (const auto& run : attributed.runs()) {
        if (!run.attributes.backgroundColor) continue;
        // The upper bound is exclusive: in "ada-macbook" the range 4 to 7 becomes substr(4, 3),
        // which is "mac".
        out.push_back(
            attributed.string().substr(run.range.lower, run.range.upper - run.range.lower));
    }
    return out;
}

std::string iconName(const platform::ui::Image& image) {
    // A symbol's name is preferred as a stable word to compare, such as "server.rack"; other
    // images fall back to their description.
    if (const auto* symbol = image.systemSymbol()) return symbol->name;
    return image.description();
}

ordered_json rows(const std::vector<std::shared_ptr<SkiffTargetViewModel>>& list) {
    ordered_json out = ordered_json::array();
    for (const auto& r : list) {
        out.push_back(row(*r));
    }
    return out;
}

}  // namespace

ordered_json row(const SkiffTargetViewModel& r) {
    ordered_json out;
    out["name"] = r.deviceName->string();
    out["description"] = r.deviceDescription->string();
    out["icon"] = iconName(r.deviceIcon.get());
    // A node that does not say whether it is online is shown as offline.
    out["online"] = r.target.Node.Online.value_or(false);
    out["marked"] = {{"name", marked(r.deviceName.get())},
                     {"description", marked(r.deviceDescription.get())}};
    return out;
}

ordered_json section(const SkiffTargetSet& s) {
    ordered_json out;
    out["title"] = s.headerText().string();
    out["ownership"] = std::string(caseName(s.ownership));
    // No filter becomes null, which keeps it apart from a filter with an empty list of words.
    out["filter"] = s.filter ? ordered_json(*s.filter) : ordered_json(nullptr);
    out["rows"] = rows(s.targetViewModels);
    return out;
}

ordered_json setupState(const SkiffSetupState& state) {
    ordered_json out{{"setupState", std::string(caseName(state.stateCase()))}};
    // The member is left out when there is no error, so its presence alone marks a failure.
    if (state.error()) out["error"] = describeError(state.error());
    return out;
}

ordered_json files(const SkiffSelectorViewModel& model) {
    ordered_json list = ordered_json::array();
    for (const auto& file : model.files.get()) {
        list.push_back(
            {{"name", file.name}, {"description", file.description}, {"path", file.url.path()}});
    }
    // The expected count is copied as it is and not checked against the length of the list.
    return {{"files", list}, {"expectedFileCount", model.expectedFileCount.get()}};
}

ordered_json sections(const SkiffSelectorViewModel& model) {
    ordered_json list = ordered_json::array();
    // These are the search results, not the full target list, so a search changes this part.
    for (const auto& s : model.searchResults.get()) {
        list.push_back(section(s));
    }
    return {{"sections", list}};
}

ordered_json recent(const SkiffSelectorViewModel& model) {
    return {{"recent", rows(model.recentTargets.get())}};
}

ordered_json nodeCounts(const SkiffSelectorViewModel& model) {
    ordered_json counts = ordered_json::object();
    // Walks a fixed list so that the order of the output does not depend on the map. An ownership
    // without an entry is left out rather than shown as 0: five own devices alone give
    // {"selfOwned": 5}.
    for (auto ownership : {SkiffTargetOwnership::selfOwned, SkiffTargetOwnership::otherDevice,
                           SkiffTargetOwnership::taggedDevice}) {
        if (auto found = model.nodeCounts.find(ownership); found != model.nodeCounts.end()) {
            counts[std::string(caseName(ownership))] = found->second;
        }
    }
    return {{"nodeCounts", counts}};
}

ordered_json sendStatus(const std::string& device, const SkiffSendStatus& status) {
    ordered_json out{{"device", device}};
    using Case = SkiffSendStatus::Case;
    switch (status.statusCase()) {
        case Case::sending:
            out["status"] = "sending";
            // The case has just selected this alternative, so the pointer is used without a null
            // test. Each new progress value makes a different line and is printed.
            out["progress"] = status.getIf<SkiffSendStatus::Sending>()->progress;
            break;
        case Case::sent:
            out["status"] = "sent";
            out["count"] = status.getIf<SkiffSendStatus::Sent>()->count;
            // Both numbers are given because a send can count as sent with only some of its files
            // delivered, such as 2 of 3.
            out["of"] = status.getIf<SkiffSendStatus::Sent>()->of;
            break;
        case Case::failure:
            out["status"] = "failure";
            out["reason"] = status.getIf<SkiffSendStatus::Failure>()->reason;
            break;
        case Case::notSent:
            out["status"] = "notSent";
            break;
        case Case::pending:
            out["status"] = "pending";
            break;
        case Case::rejected:
            out["status"] = "rejected";
            break;
    }
    return {{"send", out}};
}

}  // namespace sheetsnapshot
