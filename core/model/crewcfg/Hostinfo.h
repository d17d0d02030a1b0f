#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/Location.h"

namespace crewcfg {

// Facts that a device reports about itself.
struct Hostinfo {
    std::optional<std::string> OS;
    std::optional<std::string> OSVersion;
    std::optional<std::string> DeviceModel;
    std::optional<bool> ShareeNode;
    std::optional<std::string> Hostname;
    std::optional<bool> ShieldsUp;
    std::optional<crewcfg::Location> Location;
    std::optional<std::vector<std::string>> SSH_HostKeys;

    static constexpr auto codingFields() {
        return std::tuple{model::optionalField("OS", &Hostinfo::OS),
                          model::optionalField("OSVersion", &Hostinfo::OSVersion),
                          model::optionalField("DeviceModel", &Hostinfo::DeviceModel),
                          model::optionalField("ShareeNode", &Hostinfo::ShareeNode),
                          model::optionalField("Hostname", &Hostinfo::Hostname),
                          model::optionalField("ShieldsUp", &Hostinfo::ShieldsUp),
                          model::optionalField("Location", &Hostinfo::Location),
                          model::optionalField("sshHostKeys", &Hostinfo::SSH_HostKeys)};
    }
    static Hostinfo decode(const model::JSONValue& value, model::CodingPath& path);
    // Into one already there, every field overwritten: lists and records holding it build it in
    // place.
    static void decodeInto(const model::JSONValue& value, model::CodingPath& path, Hostinfo& into);
    model::Json encode() const;

    friend bool operator==(const Hostinfo& a, const Hostinfo& b);
};

}  // namespace crewcfg

// Absent texts hash as the empty text and absent Booleans as false, so an absent OS and an
// empty one hash alike although they are not equal.
template <>
struct std::hash<crewcfg::Hostinfo> {
    std::size_t operator()(const crewcfg::Hostinfo& info) const;
};
