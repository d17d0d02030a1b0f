#pragma once

#include <filesystem>
#include <optional>

namespace platform::codesign {

// Where the parts of a piece of code live: its executable and, for a bundle (X.app, X.appex with
// the executable in Contents/MacOS/), the bundle, its Info.plist and its signature file. A bare
// executable carries its signature in a trailer instead.
struct CodeLocation {
    std::filesystem::path executable;
    std::optional<std::filesystem::path> bundle;
    // Only when the bundle has a Contents/Info.plist.
    std::optional<std::filesystem::path> infoPlist;

    bool isBundle() const { return bundle.has_value(); }
    // Contents/_CodeSignature/CodeSignature of the bundle (bundles only).
    std::filesystem::path signatureFile() const;

    // A bundle directory, the main executable inside one, or a bare executable.
    // Throws CodeSignError when the path is none of these.
    static CodeLocation resolve(const std::filesystem::path& path);
    // The code around an executable known by its path (a peer's resolved /proc/PID/exe).
    static CodeLocation forExecutable(const std::filesystem::path& executable);
};

}  // namespace platform::codesign
