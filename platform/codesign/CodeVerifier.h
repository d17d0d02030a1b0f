#pragma once

#include "platform/codesign/SigningInfo.h"

#include <cstdint>
#include <filesystem>

namespace platform::codesign {

// Checks the signature of a bundle, a bundle's main executable or a bare executable: the CMS
// signature against its leaf certificate, then the executable's (and Info.plist's) hashes against
// the sealed ones. Trust in the certificates is for requirements to judge.
// Throws CodeSignError saying what is wrong (unsigned, modified, damaged signature, too large to
// check, ...).
SigningInfo verify(const std::filesystem::path& path);

// Files larger than these are refused before a byte of them is hashed: hashing is what a peer
// could make a checker spend without bound (a sparse file of any size costs it nothing).
inline constexpr std::uint64_t maxExecutableSize = std::uint64_t(256) << 20;
inline constexpr std::uint64_t maxInfoPlistSize = std::uint64_t(1) << 20;

// The same for an executable open as `executableFd` (read with pread, not closed), whose
// resolved path `executablePath` locates the bundle around it.
SigningInfo verify(int executableFd, const std::filesystem::path& executablePath);

}  // namespace platform::codesign
