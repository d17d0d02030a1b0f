#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/crewcfg/Node.h"
#include "core/model/crewcfg/UserProfile.h"

// A device that can receive files, as the backend's file-targets reply lists it. The share
// extension fills in `owner` itself for its own devices.
struct FileTarget {
    crewcfg::Node Node;
    std::string PeerAPIURL;
    std::optional<crewcfg::UserProfile> owner;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Node", &FileTarget::Node),
                          model::requiredField("PeerAPIURL", &FileTarget::PeerAPIURL),
                          model::optionalField("owner", &FileTarget::owner)};
    }
    static FileTarget decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    // The node by its own equality, the URL as text, the owner absent on both sides or equal.
    friend bool operator==(const FileTarget& a, const FileTarget& b);
};

// Only the node's ID: targets that share it share a hash without being equal.
template <>
struct std::hash<FileTarget> {
    std::size_t operator()(const FileTarget& target) const noexcept;
};
