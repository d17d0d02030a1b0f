/*
 * Turns a group identifier into its container folder, creating the folder on first use. The name
 * and the entitlement are checked before the disk is touched, so a refused group leaves no folder
 * behind.
 */
#include "platform/defaults/GroupContainer.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/defaults/DefaultsLocations.h"
#include "platform/defaults/DefaultsLog.h"

namespace platform::defaults {

namespace fs = std::filesystem;

std::optional<fs::path> GroupContainer::containerURL(std::string_view groupIdentifier) {
    return containerURL(groupIdentifier, Entitlements::main());
}

std::optional<fs::path> GroupContainer::containerURL(std::string_view groupIdentifier,
                                                     const Entitlements& entitlements) {
    // The identifier becomes one path component: ".." would name the parent of the containers
    // folder and "a/b" a nested one, even if the entitlements list them.
    if (groupIdentifier.empty() || groupIdentifier == "." || groupIdentifier == ".." ||
        groupIdentifier.find('/') != std::string_view::npos ||
        !entitlements.allowsApplicationGroup(groupIdentifier))
        return std::nullopt;
    const fs::path container = DefaultsLocations::groupContainersDirectory() / groupIdentifier;
    std::error_code ec;
    if (!fs::is_directory(container, ec)) {
        // create_directories() applies the umask, hence the explicit mode afterwards; a folder
        // that already exists keeps its mode.
        fs::create_directories(container, ec);
        if (ec) {
            defaultsLog().error("cannot create the group container " + container.string() + ": " +
                                ec.message());
            return std::nullopt;
        }
        ::chmod(container.c_str(), 0700);
    }
    return container;
}

}  // namespace platform::defaults
