/*
 * Gathers the payloads that can arrive in one message, each in an optional of its own. There is no
 * tag for the kind of message and several fields may be set at once, so a reader checks each field
 * it cares about instead of switching on a kind. Decoding and encoding both work from
 * `codingFields`, which pairs the members with their JSON names. A message with nothing set is
 * valid.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/ClientVersion.h"
#include "core/model/crewcfg/Node.h"
#include "core/model/crewcfg/UserProfile.h"
#include "core/model/drive/Share.h"
#include "core/model/empty/Message.h"
#include "core/model/health/State.h"
#include "core/model/nwk/EngineStatus.h"
#include "core/model/nwk/PartialFile.h"
#include "core/model/nwk/PeerChange.h"
#include "core/model/nwk/Prefs.h"
#include "core/model/nwk/State.h"
#include "core/model/nwkstate/Status.h"

namespace nwk {

// One message of the notification bus; coded only. Every field is optional.
struct Notify {
    std::optional<std::string> Version;
    std::optional<std::string> SessionID;
    std::optional<std::string> ErrMessage;
    // There is nothing inside to read: `has_value()` is the whole signal, here and in
    // `FilesWaiting`.
    std::optional<empty::Message> LoginFinished;
    std::optional<empty::Message> FilesWaiting;
    // Inside the class the member's name takes over from the type's, so `State` and `Prefs` spell
    // out the namespace of their types.
    std::optional<nwk::State> State;
    std::optional<nwk::Prefs> Prefs;
    std::optional<nwkstate::Status> InitialStatus;
    std::optional<crewcfg::Node> SelfChange;
    std::optional<EngineStatus> Engine;
    std::optional<std::string> BrowseToURL;
    // Unsigned 16 bits, so it holds 0 to 65535.
    std::optional<std::uint16_t> LocalTCPPort;
    // An empty list is not the same as an unset one: the first was given and holds nothing.
    std::optional<std::vector<PartialFile>> IncomingFiles;
    std::optional<crewcfg::ClientVersion> ClientVersion;
    // Shares get a new `uuid` when decoded, so the same message decoded twice gives unequal
    // shares; do not track a share by it across messages.
    std::optional<std::vector<drive::Share>> DriveShares;
    // Not the `nwk::State` above: this one holds the warnings.
    std::optional<health::State> Health;
    std::optional<std::string> SuggestedExitNode;
    std::optional<std::vector<PeerChange>> PeerChangedPatch;
    // Carries whole nodes, while `PeersRemoved` has just 64-bit integers and `PeerChangedPatch` a
    // type of its own.
    std::optional<std::vector<crewcfg::Node>> PeersChanged;
    std::optional<std::vector<std::int64_t>> PeersRemoved;
    // Keyed by text, while the `ID` inside each profile is an integer.
    std::optional<std::map<std::string, crewcfg::UserProfile>> UserProfiles;

    // A new field needs both a member above and an entry here; a member without an entry would
    // still compile, but would be neither read nor written.
    static constexpr auto codingFields() {
        return std::tuple{model::optionalField("Version", &Notify::Version),
                          model::optionalField("SessionID", &Notify::SessionID),
                          model::optionalField("ErrMessage", &Notify::ErrMessage),
                          model::optionalField("LoginFinished", &Notify::LoginFinished),
                          model::optionalField("FilesWaiting", &Notify::FilesWaiting),
                          model::optionalField("State", &Notify::State),
                          model::optionalField("Prefs", &Notify::Prefs),
                          model::optionalField("InitialStatus", &Notify::InitialStatus),
                          model::optionalField("SelfChange", &Notify::SelfChange),
                          model::optionalField("Engine", &Notify::Engine),
                          model::optionalField("BrowseToURL", &Notify::BrowseToURL),
                          model::optionalField("LocalTCPPort", &Notify::LocalTCPPort),
                          model::optionalField("IncomingFiles", &Notify::IncomingFiles),
                          model::optionalField("ClientVersion", &Notify::ClientVersion),
                          model::optionalField("DriveShares", &Notify::DriveShares),
                          model::optionalField("Health", &Notify::Health),
                          model::optionalField("SuggestedExitNode", &Notify::SuggestedExitNode),
                          model::optionalField("PeerChangedPatch", &Notify::PeerChangedPatch),
                          model::optionalField("PeersChanged", &Notify::PeersChanged),
                          model::optionalField("PeersRemoved", &Notify::PeersRemoved),
                          model::optionalField("UserProfiles", &Notify::UserProfiles)};
    }
    static Notify decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};

}  // namespace nwk
