/*
 * Sorts a target into one of the ownerships and turns ownerships into names, or raw numbers back
 * into ownerships.
 */
#include "share/targets/SkiffTargetOwnership.h"

#include "backendlink/FileTarget.h"

namespace SkiffTargetOwnerships {

std::optional<SkiffTargetOwnership> fromRawValue(int rawValue) {
    for (const SkiffTargetOwnership ownership : allCases) {
        // The leading :: is needed because the parameter hides the function of the same name.
        if (::rawValue(ownership) == rawValue) return ownership;
    }
    return std::nullopt;
}

}  // namespace SkiffTargetOwnerships

std::string_view caseName(SkiffTargetOwnership ownership) {
    switch (ownership) {
        case SkiffTargetOwnership::selfOwned:
            return "selfOwned";
        case SkiffTargetOwnership::otherDevice:
            return "otherDevice";
        case SkiffTargetOwnership::taggedDevice:
            return "taggedDevice";
    }
    return "unknown";
}

SkiffTargetOwnership ownershipOf(const FileTarget& target) {
    // Tested before the Sharer, so a tagged device whose node also has one still counts as
    // taggedDevice.
    if (target.owner && target.owner->LoginName == "tagged-devices") {
        return SkiffTargetOwnership::taggedDevice;
    }
    if (target.Node.Sharer) return SkiffTargetOwnership::otherDevice;
    return SkiffTargetOwnership::selfOwned;
}
