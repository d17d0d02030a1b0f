/*
 * Holds the crewnet's name and DNS settings and maps them to JSON. All three members are required,
 * so the false default of CrewDNSEnabled is for values built in code.
 */
#pragma once

#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace nwkstate {

// The crewnet itself; coded only.
struct CrewnetStatus {
    std::string Name;
    std::string CrewDNSSuffix;
    bool CrewDNSEnabled = false;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Name", &CrewnetStatus::Name),
                          model::requiredField("CrewDNSSuffix", &CrewnetStatus::CrewDNSSuffix),
                          model::requiredField("CrewDNSEnabled", &CrewnetStatus::CrewDNSEnabled)};
    }
    static CrewnetStatus decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};

}  // namespace nwkstate
