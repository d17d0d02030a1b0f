#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/AnyJSONValue.h"
#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/Hostinfo.h"

namespace crewcfg {

// One device of the user's crewnet as the control plane describes it.
struct Node {
    std::int64_t ID = 0;
    std::string StableID;
    std::string Name;
    std::int64_t User = 0;
    std::optional<std::int64_t> Sharer;
    std::string Key;
    std::optional<std::string> KeyExpiry;
    std::optional<std::vector<std::string>> Addresses;
    std::optional<std::vector<std::string>> AllowedIPs;
    crewcfg::Hostinfo Hostinfo;
    std::optional<std::string> LastSeen;
    std::optional<bool> Online;
    std::optional<std::vector<std::string>> Capabilities;
    std::optional<std::map<std::string, std::optional<AnyJSONValue>>> CapMap;
    std::optional<std::vector<std::string>> Tags;
    std::optional<bool> MachineAuthorized;
    std::string ComputedName;
    std::string ComputedNameWithHost;

    std::int64_t id() const { return ID; }
    // True when `AllowedIPs` holds both default routes, "0.0.0.0/0" and "::/0", compared as
    // exact texts.
    bool isExitNode() const;
    // The decimal digits of `ID`.
    std::string description() const;

    static constexpr auto codingFields() {
        return std::tuple{
            model::requiredField("ID", &Node::ID),
            model::requiredField("StableID", &Node::StableID),
            model::requiredField("Name", &Node::Name),
            model::requiredField("User", &Node::User),
            model::optionalField("Sharer", &Node::Sharer),
            model::requiredField("Key", &Node::Key),
            model::optionalField("KeyExpiry", &Node::KeyExpiry),
            model::optionalField("Addresses", &Node::Addresses),
            model::optionalField("AllowedIPs", &Node::AllowedIPs),
            model::requiredField("Hostinfo", &Node::Hostinfo),
            model::optionalField("LastSeen", &Node::LastSeen),
            model::optionalField("Online", &Node::Online),
            model::optionalField("Capabilities", &Node::Capabilities),
            model::optionalField("CapMap", &Node::CapMap),
            model::optionalField("Tags", &Node::Tags),
            model::optionalField("MachineAuthorized", &Node::MachineAuthorized),
            model::requiredField("ComputedName", &Node::ComputedName),
            model::requiredField("ComputedNameWithHost", &Node::ComputedNameWithHost)};
    }
    static Node decode(const model::JSONValue& value, model::CodingPath& path);
    // Into one already there, every field overwritten: lists and records holding it build it in
    // place.
    static void decodeInto(const model::JSONValue& value, model::CodingPath& path, Node& into);
    model::Json encode() const;

    // Compares ID, Name, Online (absent as false), the exit-node test, KeyExpiry, Addresses and
    // Capabilities; no other field takes part.
    friend bool operator==(const Node& a, const Node& b);
    // By User, then ComputedName (canonical code-point order), then ID.
    friend bool operator<(const Node& a, const Node& b);
    friend bool operator<=(const Node& a, const Node& b) { return !(b < a); }
    friend bool operator>(const Node& a, const Node& b) { return b < a; }
    friend bool operator>=(const Node& a, const Node& b) { return !(a < b); }

    friend std::ostream& operator<<(std::ostream& out, const Node& node) {
        return out << node.description();
    }
};

}  // namespace crewcfg

// `StableID` alone, not the `ID` that equality uses.
template <>
struct std::hash<crewcfg::Node> {
    std::size_t operator()(const crewcfg::Node& node) const;
};
