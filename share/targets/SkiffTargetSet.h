#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backendlink/FileTarget.h"
#include "core/model/crewcfg/UserProfile.h"
#include "platform/foundation/attributed/AttributedString.h"
#include "share/targets/SkiffTargetOwnership.h"
#include "share/targets/SkiffTargetViewModel.h"

// One section of the target list: the user's own devices, the tagged devices, or the devices
// one other user shares.
struct SkiffTargetSet {
    // The search terms that made this section; absent for sections of the grouping.
    std::optional<std::vector<std::string>> filter;
    // The user the section belongs to; absent for the tagged devices.
    std::optional<crewcfg::UserProfile> owner;
    SkiffTargetOwnership ownership = SkiffTargetOwnership::selfOwned;
    // The rows, in display order.
    std::vector<std::shared_ptr<SkiffTargetViewModel>> targetViewModels;
    // Carried along for the section's makers; nothing reads them. Never changed once made, so
    // sections made from one list (and every search's copy of a section) share it instead of
    // copying thousands of targets.
    using Targets = std::shared_ptr<const std::vector<FileTarget>>;
    Targets targets = std::make_shared<const std::vector<FileTarget>>();

    // The section title: the owner's DisplayName (marked with `filter` when there is one), or
    // the "sk_taggedDevicesHeader" text when the section has no owner.
    platform::foundation::AttributedString headerText() const;

    // Sections of the targets that are not recently used, creating one row per target: own
    // devices (rows A to Z), tagged devices (A to Z), then one per other owner by display name
    // (rows Z to A). Texts order by code point after canonical normalisation, case-sensitive.
    // A target with a Sharer but no owner is in no section. Main actor only (it makes rows).
    static std::vector<SkiffTargetSet> makeTargetSets(const std::vector<FileTarget>& targets);

    // The list's identity of a section: own devices equal own devices, tagged equal tagged,
    // otherwise both need an owner with the same ID. Rows, targets and filter do not count.
    friend bool operator==(const SkiffTargetSet& a, const SkiffTargetSet& b);
};

// The owner's ID, or INT64_MAX without an owner.
template <>
struct std::hash<SkiffTargetSet> {
    std::size_t operator()(const SkiffTargetSet& set) const noexcept;
};
