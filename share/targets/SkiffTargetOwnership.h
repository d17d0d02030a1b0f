#pragma once

#include <array>
#include <optional>
#include <string_view>

struct FileTarget;

// Whose devices a section lists. The raw values are the ones the views and the counts use.
enum class SkiffTargetOwnership : int {
    selfOwned = 0,     // the user's own devices
    otherDevice = 1,   // shared with the user by another user (the node has a Sharer)
    taggedDevice = 2,  // owned by tags (the owner's LoginName is "tagged-devices")
};

namespace SkiffTargetOwnerships {

// Every case in declaration order.
inline constexpr std::array<SkiffTargetOwnership, 3> allCases{SkiffTargetOwnership::selfOwned,
                                                              SkiffTargetOwnership::otherDevice,
                                                              SkiffTargetOwnership::taggedDevice};

// 0, 1 and 2 give their case; any other number gives nothing.
std::optional<SkiffTargetOwnership> fromRawValue(int rawValue);

}  // namespace SkiffTargetOwnerships

constexpr int rawValue(SkiffTargetOwnership ownership) {
    return static_cast<int>(ownership);
}

// The case name ("selfOwned"), for logs and the sheet's --print-model output.
std::string_view caseName(SkiffTargetOwnership ownership);

// Whose device a target is: tagged when its owner's LoginName is "tagged-devices", another
// user's when its node has a Sharer, otherwise the user's own.
SkiffTargetOwnership ownershipOf(const FileTarget& target);
