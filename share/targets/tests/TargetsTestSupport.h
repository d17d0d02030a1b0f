/*
 * Builds backend file targets and user profiles from a few facts, so that a test spells out only
 * the values it depends on.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backendlink/FileTarget.h"

// File targets as the backend lists them, with only what the share sheet looks at filled in.
namespace targetstest {

// Tests fill this by position, as in {"E", "linux", 7, bob}, so reordering the fields would change
// or break those calls.
struct TargetFacts {
    std::string name;
    std::optional<std::string> os = std::nullopt;
    std::optional<std::int64_t> sharer = std::nullopt;
    std::optional<crewcfg::UserProfile> owner = std::nullopt;
    std::string stableID = {};  // the name when empty
};

inline FileTarget makeTarget(const TargetFacts& facts) {
    // One counter for the whole test program: an ID depends on how many targets were made before,
    // so no test should expect a fixed one.
    static std::int64_t nextID = 1000;
    FileTarget target;
    target.Node.ID = ++nextID;
    // Targets with equal names share a stable ID unless one is passed in.
    target.Node.StableID = facts.stableID.empty() ? "n-" + facts.name : facts.stableID;
    target.Node.Name = facts.name + ".crew.example.";
    target.Node.ComputedName = facts.name;
    target.Node.ComputedNameWithHost = facts.name;
    target.Node.Hostinfo.OS = facts.os;
    target.Node.Sharer = facts.sharer;
    // The remainder keeps the last address part between 0 and 249; ID 1001 gives 1.
    target.PeerAPIURL = "http://192.0.2." + std::to_string(nextID % 250) + ":1234";
    target.owner = facts.owner;
    return target;
}

inline crewcfg::UserProfile user(std::int64_t id, std::string displayName,
                                 std::string loginName = {}) {
    crewcfg::UserProfile profile;
    profile.ID = id;
    profile.DisplayName = std::move(displayName);
    // Reads the profile's copy because the parameter has just been moved from.
    profile.LoginName = loginName.empty() ? profile.DisplayName + "@example.com" : loginName;
    return profile;
}

inline std::vector<std::string> names(const std::vector<FileTarget>& targets) {
    std::vector<std::string> out;
    for (const auto& target : targets)
        out.push_back(target.Node.ComputedName);
    return out;
}

}  // namespace targetstest
