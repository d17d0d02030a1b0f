/*
 * Describes one login as plain data, with nested user and network records, and gives its JSON
 * table and its identity.
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/NetworkProfile.h"
#include "core/model/crewcfg/UserProfile.h"

namespace nwklocal {

// The profile of one login. Its identity is the text `ID`.
struct LoginProfile {
    std::string ID;
    std::string Name;
    std::string Key;
    // Written with its namespace because the member takes the type's own name; C++ doesn't let an
    // unqualified name change its meaning within a class.
    crewcfg::UserProfile UserProfile;
    std::optional<crewcfg::NetworkProfile> NetworkProfile;
    std::string LocalUserID;
    std::optional<std::string> ControlURL;

    // Returns a reference into this profile, so it must not outlive the profile or be kept across
    // a change to ID. Identity is narrower than operator==, which is handed the whole record.
    const std::string& id() const { return ID; }

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("ID", &LoginProfile::ID),
                          model::requiredField("Name", &LoginProfile::Name),
                          model::requiredField("Key", &LoginProfile::Key),
                          model::requiredField("UserProfile", &LoginProfile::UserProfile),
                          model::optionalField("NetworkProfile", &LoginProfile::NetworkProfile),
                          model::requiredField("LocalUserID", &LoginProfile::LocalUserID),
                          model::optionalField("ControlURL", &LoginProfile::ControlURL)};
    }
    static LoginProfile decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const LoginProfile& a, const LoginProfile& b);
};

}  // namespace nwklocal
