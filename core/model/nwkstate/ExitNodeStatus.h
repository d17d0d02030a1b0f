/*
 * Holds the exit node's identifier, online flag and addresses, and maps them to JSON.
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace nwkstate {

// The exit node's status; coded only.
struct ExitNodeStatus {
    std::string ID;
    bool Online = false;
    // The one member that may be missing. Unset means no list was given, which is not the same
    // value as an empty list.
    std::optional<std::vector<std::string>> BrindlemeshIPs;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("ID", &ExitNodeStatus::ID),
                          model::requiredField("Online", &ExitNodeStatus::Online),
                          model::optionalField("BrindlemeshIPs", &ExitNodeStatus::BrindlemeshIPs)};
    }
    static ExitNodeStatus decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};

}  // namespace nwkstate
