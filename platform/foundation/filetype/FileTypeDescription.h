#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::foundation {

// The text that stands for "no known kind", as the original platform's file facts show it.
inline constexpr const char* unknownTypeDescription = "(Unknown Type)";

// The MIME type that shared-mime-info gives the file at `path`, guessed from its name and, for
// regular files, its first bytes ("image/png", "inode/directory"); nothing when the file cannot
// be read or no type fits better than "application/octet-stream".
std::optional<std::string> guessedContentType(const std::filesystem::path& path);

// The localised kind of the file at `path` ("PNG image", "plain text document", "Folder"), in the
// language of the user's locale; unknownTypeDescription for a missing file or one of no known
// type.
std::string localizedTypeDescription(const std::filesystem::path& path);

}  // namespace platform::foundation
