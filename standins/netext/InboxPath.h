#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// True for a name that stays inside its folder: not empty, not "." or "..", and free of "/" and
// NUL.
bool isSinglePathComponent(std::string_view name);

// Where an upload for the device lands: <root>/<StableID>/<file name>. Nothing when either part
// is not a single path component, so that no name can reach outside the device's inbox.
std::optional<std::filesystem::path> inboxFilePath(const std::filesystem::path& root,
                                                   std::string_view stableID,
                                                   std::string_view fileName);

// The inbox root when none is given: BM_NETEXT_INBOX, else
// $XDG_DATA_HOME/brindlemesh/netext/inbox, else ~/.local/share/brindlemesh/netext/inbox.
std::filesystem::path defaultInboxRoot();
