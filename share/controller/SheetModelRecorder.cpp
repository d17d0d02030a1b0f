/*
 * Turns the state of the share sheet's model into a single line of JSON, including the states it
 * has passed through. Subscriptions to the set-up state and to each target's sender append state
 * names to histories the recorder keeps, while everything else is read from the manager at the
 * time of the call. describe() first subscribes to senders it has not met, then builds the
 * document, using row() for each device and send() for that device's transfer. The subscriptions
 * point into the recorder, so it must stay at one address while they are live.
 */
#include "share/controller/SheetModelRecorder.h"

#include "backendlink/ErrorDescription.h"

namespace {

using nlohmann::ordered_json;

// The switch has no default, so compilers that check enum switches can report a missing case;
// "unknown" covers a value outside the enumerators.
std::string_view statusName(SkiffSendStatus::Case c) {
    using Case = SkiffSendStatus::Case;
    switch (c) {
        case Case::sending:
            return "sending";
        case Case::sent:
            return "sent";
        case Case::failure:
            return "failure";
        case Case::notSent:
            return "notSent";
        case Case::pending:
            return "pending";
        case Case::rejected:
            return "rejected";
    }
    return "unknown";
}

// Drops only consecutive repeats: pending, sending, sending, sent is kept as three entries, so
// progress updates do not fill the history. A state that returns after a different one is recorded
// again.
void appendIfNew(std::vector<std::string>& history, std::string_view name) {
    if (history.empty() || history.back() != name) history.emplace_back(name);
}

// The stretches the search marked: they carry a background colour.
ordered_json marked(const platform::foundation::AttributedString& text) {
    ordered_json out = ordered_json::array();
    for (const auto& run : text.runs()) {
        if (!run.attributes.backgroundColor) continue;
        // Ranges are half-open: 4 to 7 yields the three units from offset 4. Each marked run
        // becomes its own entry, even when two of them touch.
        out.push_back(text.string().substr(run.range.lower, run.range.upper - run.range.lower));
    }
    return out;
}

// System symbols give their plain name; other images fall back to their description.
std::string iconName(const platform::ui::Image& image) {
    if (const auto* symbol = image.systemSymbol()) return symbol->name;
    return image.description();
}

}  // namespace

SheetModelRecorder::SheetModelRecorder(SkiffManager& manager) {
    // The publisher hands over each new value before it is stored, so no state is missed
    // between two turns of the main actor.
    connections_.emplace_back(manager.viewModel->setupState.sink(
        [this](const SkiffSetupState& s) { appendIfNew(setupHistory_, caseName(s.stateCase())); }));
}

// Safe to repeat: a target that already has a history is skipped, so it is not subscribed twice. A
// sender's history starts when this first sees it, so call it before an action whose states
// matter.
void SheetModelRecorder::watchNewSenders(const SkiffManager& manager) {
    for (const auto& [target, sender] : manager.senders()) {
        if (sendHistories_.contains(target)) continue;
        // The entry is created before subscribing, and the sink keeps a reference to it. The map
        // must therefore keep references valid when other targets are inserted, and entries must
        // not be erased while connected.
        auto& history = sendHistories_[target];
        connections_.emplace_back(sender->sendStatus.sink([&history](const SkiffSendStatus& s) {
            appendIfNew(history, statusName(s.statusCase()));
        }));
    }
}

// A target without a sender reports "notSent". Only sending, sent and failure add fields of their
// own; the other states give just the status and history.
ordered_json SheetModelRecorder::send(const SkiffManager& manager, const FileTarget& target) const {
    ordered_json out;
    const auto sender = manager.senders().find(target);
    if (sender == manager.senders().end()) {
        out["status"] = std::string(statusName(SkiffSendStatus::Case::notSent));
    } else {
        const SkiffSendStatus& status = sender->second->sendStatus.get();
        out["status"] = std::string(statusName(status.statusCase()));
        if (const auto* sending = status.getIf<SkiffSendStatus::Sending>()) {
            out["progress"] = sending->progress;
        } else if (const auto* sent = status.getIf<SkiffSendStatus::Sent>()) {
            out["count"] = sent->count;
            out["of"] = sent->of;
        } else if (const auto* failure = status.getIf<SkiffSendStatus::Failure>()) {
            out["reason"] = failure->reason;
        }
    }
    // Looked up with find because this method is const and must not create an entry; a target
    // never watched gives an empty array.
    const auto history = sendHistories_.find(target);
    out["history"] =
        history == sendHistories_.end() ? ordered_json::array() : ordered_json(history->second);
    return out;
}

ordered_json SheetModelRecorder::row(const SkiffManager& manager,
                                     const SkiffTargetViewModel& r) const {
    ordered_json out;
    out["name"] = r.deviceName->string();
    out["description"] = r.deviceDescription->string();
    out["icon"] = iconName(r.deviceIcon.get());
    // A device whose online state is absent is reported as offline.
    out["online"] = r.target.Node.Online.value_or(false);
    out["marked"] = {{"name", marked(r.deviceName->attributedString())},
                     {"description", marked(r.deviceDescription->attributedString())}};
    out["send"] = send(manager, r.target);
    return out;
}

ordered_json SheetModelRecorder::describe(const SkiffManager& manager) {
    // Comes before any row is built, so that senders created since the last call already have a
    // history entry when send() looks for it.
    watchNewSenders(manager);
    const SkiffSelectorViewModel& model = *manager.viewModel;
    ordered_json out;

    const SkiffSetupState& state = model.setupState.get();
    out["setup"] = {{"state", std::string(caseName(state.stateCase()))},
                    {"error", state.error() ? ordered_json(describeError(state.error()))
                                            : ordered_json(nullptr)},
                    {"history", setupHistory_}};

    ordered_json files = ordered_json::array();
    for (const auto& file : model.files.get()) {
        files.push_back(
            {{"name", file.name}, {"description", file.description}, {"path", file.url.path()}});
    }
    out["files"] = std::move(files);
    out["expectedFileCount"] = model.expectedFileCount.get();

    ordered_json counts = ordered_json::object();
    // This list fixes the order of the keys. An ownership the model has no count for is left out,
    // not written as 0.
    for (auto ownership : {SkiffTargetOwnership::selfOwned, SkiffTargetOwnership::otherDevice,
                           SkiffTargetOwnership::taggedDevice}) {
        if (auto found = model.nodeCounts.find(ownership); found != model.nodeCounts.end()) {
            counts[std::string(caseName(ownership))] = found->second;
        }
    }
    out["nodeCounts"] = std::move(counts);

    ordered_json recent = ordered_json::array();
    for (const auto& r : model.recentTargets.get())
        recent.push_back(row(manager, *r));
    out["recent"] = std::move(recent);

    ordered_json sections = ordered_json::array();
    for (const auto& set : model.searchResults.get()) {
        // Computed once per section, so the header's text and its marked stretches come from the
        // same value.
        const auto header = set.headerText();
        ordered_json rows = ordered_json::array();
        for (const auto& r : set.targetViewModels)
            rows.push_back(row(manager, *r));
        sections.push_back(
            {{"header", header.string()},
             {"ownership", std::string(caseName(set.ownership))},
             {"filter", set.filter ? ordered_json(*set.filter) : ordered_json(nullptr)},
             {"marked", {{"header", marked(header)}}},
             {"rows", std::move(rows)}});
    }
    out["sections"] = std::move(sections);
    return out;
}

std::string SheetModelRecorder::describeLine(const SkiffManager& manager) {
    // An indent of -1 keeps the output on one line, and line breaks inside strings are escaped.
    // Non-ASCII text is written as UTF-8, and invalid bytes become the replacement character where
    // the default handler would throw.
    return describe(manager).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
