/*
 * A record of three optional texts, coded and compared through one field table.
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace crewcfg {

// Names of the crewnet of a login profile.
struct NetworkProfile {
    std::optional<std::string> CrewDNSName;
    std::optional<std::string> DomainName;
    std::optional<std::string> DisplayName;

    // Equality reads this table: texts compare by canonical equivalence, and an absent name
    // differs from an empty one.
    static constexpr auto codingFields() {
        return std::tuple{model::optionalField("CrewDNSName", &NetworkProfile::CrewDNSName),
                          model::optionalField("DomainName", &NetworkProfile::DomainName),
                          model::optionalField("DisplayName", &NetworkProfile::DisplayName)};
    }
    static NetworkProfile decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const NetworkProfile& a, const NetworkProfile& b);
};

}  // namespace crewcfg
