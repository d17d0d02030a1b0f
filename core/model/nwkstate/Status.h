/*
 * Gathers the other status records into one document and maps it to JSON. The nested records bring
 * coding tables of their own, so this type lists only its top level. Only the three leading texts
 * are required.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/ClientVersion.h"
#include "core/model/crewcfg/UserProfile.h"
#include "core/model/nwkstate/CrewnetStatus.h"
#include "core/model/nwkstate/ExitNodeStatus.h"
#include "core/model/nwkstate/PeerStatus.h"

namespace nwkstate {

// The backend's whole status document; coded only. `SelfStatus` is the member "Self", written
// last.
struct Status {
    std::string Version;
    std::string BackendState;
    std::string AuthURL;
    std::optional<std::vector<std::string>> BrindlemeshIPs;
    std::optional<PeerStatus> SelfStatus;
    // The namespace is needed because the member has the same name as its type.
    std::optional<nwkstate::ExitNodeStatus> ExitNodeStatus;
    std::optional<std::vector<std::string>> Health;
    std::optional<CrewnetStatus> CurrentCrewnet;
    std::optional<std::vector<std::string>> CertDomains;
    // Peers are held by value, so copying a Status copies every PeerStatus in it. An unset map and
    // an empty one are different values.
    std::optional<std::map<std::string, PeerStatus>> Peer;
    std::optional<std::map<std::string, crewcfg::UserProfile>> User;
    std::optional<crewcfg::ClientVersion> ClientVersion;

    // The order differs from the declarations: SelfStatus is declared fifth but listed last. Keep
    // it there, since this order sets the order of writing.
    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Version", &Status::Version),
                          model::requiredField("BackendState", &Status::BackendState),
                          model::requiredField("AuthURL", &Status::AuthURL),
                          model::optionalField("BrindlemeshIPs", &Status::BrindlemeshIPs),
                          model::optionalField("ExitNodeStatus", &Status::ExitNodeStatus),
                          model::optionalField("Health", &Status::Health),
                          model::optionalField("CurrentCrewnet", &Status::CurrentCrewnet),
                          model::optionalField("CertDomains", &Status::CertDomains),
                          model::optionalField("Peer", &Status::Peer),
                          model::optionalField("User", &Status::User),
                          model::optionalField("ClientVersion", &Status::ClientVersion),
                          model::optionalField("Self", &Status::SelfStatus)};
    }
    static Status decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};

}  // namespace nwkstate
