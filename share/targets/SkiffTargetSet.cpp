/*
 * Splits a list of targets into display sections and gives each target in a section its row
 * object. makeTargetSets walks the input once, collecting own targets, tagged targets and one list
 * per other owner, then emits the sections in that order and leaves out empty groups. makeRows
 * builds and sorts the rows of each section. A finished section gives its title through headerText
 * and its identity through the comparison and the hash, neither of which looks at the rows.
 */
#include "share/targets/SkiffTargetSet.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/text/UnicodeText.h"
#include "share/targets/HighlightMatches.h"

namespace {

using platform::foundation::canonicalCompare;
using Rows = std::vector<std::shared_ptr<SkiffTargetViewModel>>;

enum class RowOrder { ascending, descending };

Rows makeRows(const std::vector<FileTarget>& targets, RowOrder order) {
    Rows rows;
    rows.reserve(targets.size());
    for (const auto& target : targets)
        rows.push_back(std::make_shared<SkiffTargetViewModel>(target));
    // Stable, so rows of equal names keep the order the backend listed them in.
    std::stable_sort(rows.begin(), rows.end(), [order](const auto& a, const auto& b) {
        const int result = canonicalCompare(a->rawDeviceName, b->rawDeviceName);
        // Descending flips the sign test instead of reversing an ascending result, so rows that
        // compare equal keep their input order both ways: of the names b, a, b the second b stays
        // after the first in either order.
        return order == RowOrder::ascending ? result < 0 : result > 0;
    });
    return rows;
}

}  // namespace

platform::foundation::AttributedString SkiffTargetSet::headerText() const {
    if (!owner) {
        return platform::foundation::AttributedString(
            platform::foundation::NSLocalizedString("sk_taggedDevicesHeader"));
    }
    platform::foundation::AttributedString text(owner->DisplayName);
    // Only an owner's name is marked; the tagged header above is returned unmarked even when a
    // filter is set.
    if (filter) highlightMatches(*filter, text);
    return text;
}

std::vector<SkiffTargetSet> SkiffTargetSet::makeTargetSets(const std::vector<FileTarget>& targets) {
    std::vector<FileTarget> own;
    std::vector<FileTarget> tagged;
    // Owners in the order they first appear, so that the sort below is reproducible for owners
    // with equal display names.
    std::vector<crewcfg::UserProfile> owners;
    std::unordered_map<crewcfg::UserProfile, std::vector<FileTarget>> byOwner;

    for (const auto& target : targets) {
        switch (ownershipOf(target)) {
            case SkiffTargetOwnership::taggedDevice:
                tagged.push_back(target);
                break;
            case SkiffTargetOwnership::selfOwned:
                own.push_back(target);
                break;
            case SkiffTargetOwnership::otherDevice:
                // A shared node without an owner belongs to no section.
                if (target.owner) {
                    // try_emplace makes an empty list at an owner's first target and leaves an
                    // existing list alone. Targets of the owners B, A, B give owners [B, A] and a
                    // list of two for B.
                    auto [entry, added] = byOwner.try_emplace(*target.owner);
                    if (added) owners.push_back(*target.owner);
                    entry->second.push_back(target);
                }
                break;
        }
    }

    std::vector<SkiffTargetSet> sets;
    // The full input, targets of other users included, in one copy that the own and the tagged
    // section share.
    const auto whole = std::make_shared<const std::vector<FileTarget>>(targets);
    if (!own.empty()) {
        SkiffTargetSet set;
        set.owner = own.front().owner;
        set.ownership = SkiffTargetOwnership::selfOwned;
        set.targetViewModels = makeRows(own, RowOrder::ascending);
        set.targets = whole;
        sets.push_back(std::move(set));
    }
    if (!tagged.empty()) {
        SkiffTargetSet set;
        set.ownership = SkiffTargetOwnership::taggedDevice;
        set.targetViewModels = makeRows(tagged, RowOrder::ascending);
        set.targets = whole;
        sets.push_back(std::move(set));
    }
    std::stable_sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) {
        return canonicalCompare(a.DisplayName, b.DisplayName) < 0;
    });
    for (const auto& owner : owners) {
        // Holds at least one target, because the entry was created together with its first
        // push_back, so front() below is valid.
        auto& list = byOwner.at(owner);
        SkiffTargetSet set;
        set.owner = list.front().owner;
        set.ownership = SkiffTargetOwnership::otherDevice;
        set.targetViewModels = makeRows(list, RowOrder::descending);
        // The move empties the list, so the owner and the rows have to be taken from it first.
        set.targets = std::make_shared<const std::vector<FileTarget>>(std::move(list));
        sets.push_back(std::move(set));
    }
    return sets;
}

bool operator==(const SkiffTargetSet& a, const SkiffTargetSet& b) {
    if (a.ownership == SkiffTargetOwnership::selfOwned &&
        b.ownership == SkiffTargetOwnership::selfOwned) {
        return true;
    }
    if (a.ownership == SkiffTargetOwnership::taggedDevice &&
        b.ownership == SkiffTargetOwnership::taggedDevice) {
        return true;
    }
    return a.owner && b.owner && a.owner->ID == b.owner->ID;
}

std::size_t std::hash<SkiffTargetSet>::operator()(const SkiffTargetSet& set) const noexcept {
    const std::int64_t key = set.owner ? set.owner->ID : std::numeric_limits<std::int64_t>::max();
    return std::hash<std::int64_t>{}(key);
}
