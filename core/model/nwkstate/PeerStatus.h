/*
 * Carries everything known about one device as plain data and maps it to JSON. Decoding either
 * returns a new record or fills one that the caller already holds, which suits containers that
 * keep many of these large records. Encoding and equality are handed to shared code. A new member
 * has to be declared and also entered in codingFields.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/AnyJSONValue.h"
#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/Location.h"

namespace nwkstate {

// One device of the status, the local one or a peer. Here `ID` is text and the number is
// `NodeID`. Equal over all 28 fields.
struct PeerStatus {
    std::string ID;
    // A number of its own, separate from the text above it; neither is derived from the other
    // here.
    std::int64_t NodeID = 0;
    std::string PublicKey;
    std::string HostName;
    std::string DNSName;
    std::string OS;
    std::int64_t UserID = 0;
    // Being optional, it keeps a missing user apart from user number 0, which a plain integer
    // couldn't do.
    std::optional<std::int64_t> AltSharerUserID;
    // This list and those after it can be unset, empty or filled. Test that the optional is set
    // before going through the list; dereferencing an unset one is undefined behavior.
    std::optional<std::vector<std::string>> BrindlemeshIPs;
    std::optional<std::vector<std::string>> AllowedIPs;
    std::optional<std::vector<std::string>> Tags;
    std::optional<std::vector<std::string>> PrimaryRoutes;
    std::optional<std::vector<std::string>> Addrs;
    std::optional<std::string> CurAddr;
    std::optional<std::string> Relay;
    std::optional<std::string> PeerRelay;
    bool Online = false;
    bool ExitNode = false;
    bool ExitNodeOption = false;
    std::optional<std::vector<std::string>> PeerAPIURL;
    std::optional<std::vector<std::string>> Capabilities;
    // Optional at two levels. The whole map can be unset, and a key that is present can still have
    // no value, so finding a key doesn't mean there is something to read. With std::map, iteration
    // follows the sorted keys, not the order in the document.
    std::optional<std::map<std::string, std::optional<AnyJSONValue>>> CapMap;
    std::optional<std::vector<std::string>> sshHostKeys;
    // Has three states, unset, false and true, unlike the plain flags such as Online. Expired
    // works the same way.
    std::optional<bool> ShareeNode;
    std::optional<std::string> LastSeen;
    std::optional<std::string> KeyExpiry;
    std::optional<bool> Expired;
    std::optional<crewcfg::Location> Location;

    // Ten entries are required and eighteen optional, matching the plain and std::optional members
    // above. The key text is given separately from the member pointer, so renaming a member leaves
    // the JSON alone, while editing the text changes what is read and written.
    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("ID", &PeerStatus::ID),
                          model::requiredField("NodeID", &PeerStatus::NodeID),
                          model::requiredField("PublicKey", &PeerStatus::PublicKey),
                          model::requiredField("HostName", &PeerStatus::HostName),
                          model::requiredField("DNSName", &PeerStatus::DNSName),
                          model::requiredField("OS", &PeerStatus::OS),
                          model::requiredField("UserID", &PeerStatus::UserID),
                          model::optionalField("AltSharerUserID", &PeerStatus::AltSharerUserID),
                          model::optionalField("BrindlemeshIPs", &PeerStatus::BrindlemeshIPs),
                          model::optionalField("AllowedIPs", &PeerStatus::AllowedIPs),
                          model::optionalField("Tags", &PeerStatus::Tags),
                          model::optionalField("PrimaryRoutes", &PeerStatus::PrimaryRoutes),
                          model::optionalField("Addrs", &PeerStatus::Addrs),
                          model::optionalField("CurAddr", &PeerStatus::CurAddr),
                          model::optionalField("Relay", &PeerStatus::Relay),
                          model::optionalField("PeerRelay", &PeerStatus::PeerRelay),
                          model::requiredField("Online", &PeerStatus::Online),
                          model::requiredField("ExitNode", &PeerStatus::ExitNode),
                          model::requiredField("ExitNodeOption", &PeerStatus::ExitNodeOption),
                          model::optionalField("PeerAPIURL", &PeerStatus::PeerAPIURL),
                          model::optionalField("Capabilities", &PeerStatus::Capabilities),
                          model::optionalField("CapMap", &PeerStatus::CapMap),
                          model::optionalField("sshHostKeys", &PeerStatus::sshHostKeys),
                          model::optionalField("ShareeNode", &PeerStatus::ShareeNode),
                          model::optionalField("LastSeen", &PeerStatus::LastSeen),
                          model::optionalField("KeyExpiry", &PeerStatus::KeyExpiry),
                          model::optionalField("Expired", &PeerStatus::Expired),
                          model::optionalField("Location", &PeerStatus::Location)};
    }
    static PeerStatus decode(const model::JSONValue& value, model::CodingPath& path);
    // Into one already there, every field overwritten: lists and records holding it build it in
    // place.
    static void decodeInto(const model::JSONValue& value, model::CodingPath& path,
                           PeerStatus& into);
    model::Json encode() const;

    friend bool operator==(const PeerStatus& a, const PeerStatus& b);
};

}  // namespace nwkstate
