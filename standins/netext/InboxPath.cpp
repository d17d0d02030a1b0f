/*
 * Builds the path an upload is stored under and picks the inbox root from the environment, working
 * on names alone without checking that any folder of the inbox exists.
 */
#include "standins/netext/InboxPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

bool isSinglePathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> inboxFilePath(const std::filesystem::path& root,
                                                   std::string_view stableID,
                                                   std::string_view fileName) {
    // Both parts are checked before they are joined: a part that began with "/" would replace the
    // root in operator/ instead of extending it.
    if (!isSinglePathComponent(stableID) || !isSinglePathComponent(fileName)) return std::nullopt;
    return root / std::string(stableID) / std::string(fileName);
}

std::filesystem::path defaultInboxRoot() {
    if (const char* dir = std::getenv("BM_NETEXT_INBOX"); dir && *dir) return dir;
    std::filesystem::path data;
    // A relative XDG_DATA_HOME counts as unset, as does an empty one.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        data = std::filesystem::path(home) / ".local" / "share";
    }
    return data / "brindlemesh" / "netext" / "inbox";
}
