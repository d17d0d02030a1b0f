#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Sections in which a bare executable carries its property lists (see bm_embed_plist).
inline constexpr std::string_view kInfoPlistSectionName = "__info_plist";
inline constexpr std::string_view kLaunchdPlistSectionName = "__launchd_plist";

// The file is no ELF64 file we can read, or its headers point outside it.
class ElfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ElfSectionInfo {
    std::string name;
    std::uint32_t type = 0;   // SHT_*
    std::uint64_t flags = 0;  // SHF_*
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // bytes in the file (0 for SHT_NOBITS)
};

// All sections of an ELF64 file (either byte order). Throws ElfError.
std::vector<ElfSectionInfo> listElfSections(const std::filesystem::path& path);

// The bytes of the first section with that name; nullopt when there is none. Every offset and
// size is checked against the file, so a damaged file throws ElfError rather than reading or
// allocating beyond it.
std::optional<std::vector<std::uint8_t>> readElfSection(const std::filesystem::path& path,
                                                        std::string_view name);

}  // namespace platform::foundation
