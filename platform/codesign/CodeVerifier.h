#pragma once

#include "platform/codesign/SigningInfo.h"

#include <filesystem>

namespace platform::codesign {

// Checks the signature of a bundle, a bundle's main executable or a bare executable: the CMS
// signature against its leaf certificate, then the executable's (and Info.plist's) hashes against
// the sealed ones. Trust in the certificates is for requirements to judge.
// Throws CodeSignError saying what is wrong (unsigned, modified, damaged signature, ...).
SigningInfo verify(const std::filesystem::path& path);

// The same for an executable open as `executableFd` (read with pread, not closed), whose
// resolved path `executablePath` locates the bundle around it.
SigningInfo verify(int executableFd, const std::filesystem::path& executablePath);

}  // namespace platform::codesign
