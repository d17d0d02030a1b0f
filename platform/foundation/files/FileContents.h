#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::foundation {

// Data.write(to:options: .atomic): the bytes go to a temporary file beside `path`, are synced,
// and the file is renamed over `path`, so readers see the old file or the whole new one, never
// a part. `mode` is the new file's permission bits; without one, the bits of the file being
// replaced stay, and a new file gets 0666 less the umask. Throws std::system_error, leaving the
// old file and no temporary file behind.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<mode_t> mode = std::nullopt);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

// The whole file, or nothing when it cannot be read (missing, a folder, no access).
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace platform::foundation
