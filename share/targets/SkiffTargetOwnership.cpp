#include "share/targets/SkiffTargetOwnership.h"

namespace SkiffTargetOwnerships {

std::optional<SkiffTargetOwnership> fromRawValue(int rawValue) {
    for (const SkiffTargetOwnership ownership : allCases) {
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
