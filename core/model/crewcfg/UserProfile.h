#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace crewcfg {

// A user of the crewnet. Equal over all four fields, hashed by `ID` alone.
struct UserProfile {
    std::int64_t ID = 0;
    std::string DisplayName;
    std::string LoginName;
    std::optional<std::string> ProfilePicURL;

    std::int64_t id() const { return ID; }

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("ID", &UserProfile::ID),
                          model::requiredField("DisplayName", &UserProfile::DisplayName),
                          model::requiredField("LoginName", &UserProfile::LoginName),
                          model::optionalField("ProfilePicURL", &UserProfile::ProfilePicURL)};
    }
    static UserProfile decode(const model::JSONValue& value, model::CodingPath& path);
    // Into one already there, every field overwritten: lists and records holding it build it in
    // place.
    static void decodeInto(const model::JSONValue& value, model::CodingPath& path,
                           UserProfile& into);
    model::Json encode() const;

    friend bool operator==(const UserProfile& a, const UserProfile& b);
};

}  // namespace crewcfg

template <>
struct std::hash<crewcfg::UserProfile> {
    std::size_t operator()(const crewcfg::UserProfile& profile) const;
};
