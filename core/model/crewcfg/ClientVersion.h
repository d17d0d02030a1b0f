/*
 * A record in which every field may be absent, with one table that names the fields for coding and
 * for equality. A new field needs an entry there as well as a declaration.
 */
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace crewcfg {

// The control plane's word on the client's version.
struct ClientVersion {
    // Absent is a state of its own: equality tells it apart from false.
    std::optional<bool> RunningLatest;
    std::optional<std::string> LatestVersion;
    std::optional<bool> UrgentSecurityUpdate;
    std::optional<bool> Notify;
    std::optional<std::string> NotifyURL;
    std::optional<std::string> NotifyText;

    // The order counts: encoding emits members in it, and equality stops at the first differing
    // field in it.
    static constexpr auto codingFields() {
        return std::tuple{
            model::optionalField("RunningLatest", &ClientVersion::RunningLatest),
            model::optionalField("LatestVersion", &ClientVersion::LatestVersion),
            model::optionalField("UrgentSecurityUpdate", &ClientVersion::UrgentSecurityUpdate),
            model::optionalField("Notify", &ClientVersion::Notify),
            model::optionalField("NotifyURL", &ClientVersion::NotifyURL),
            model::optionalField("NotifyText", &ClientVersion::NotifyText)};
    }
    static ClientVersion decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const ClientVersion& a, const ClientVersion& b);
};

}  // namespace crewcfg
