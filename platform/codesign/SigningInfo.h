#pragma once

#include "platform/codesign/Certificate.h"
#include "platform/foundation/plist/PropertyList.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::codesign {

// What a valid signature says about a piece of code. Only verification makes one, after the
// signature checked out against its leaf certificate and the hashes matched the code on disk.
struct SigningInfo {
    std::string identifier;
    std::string teamIdentifier;
    foundation::PlistDictionary entitlements;
    // As carried by the signature, ordered leaf (the signer) first, each followed by its issuer
    // where the signature holds it. Whether this chain is trusted is for requirements to decide.
    std::vector<Certificate> certificates;
    std::filesystem::path executablePath;
    // The bundle when the code is one (X.app, X.appex); none for a bare executable.
    std::optional<std::filesystem::path> bundlePath;
};

}  // namespace platform::codesign
