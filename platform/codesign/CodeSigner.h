#pragma once

#include "platform/codesign/SigningIdentity.h"
#include "platform/foundation/plist/PropertyList.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::codesign {

// Signs a bundle (X.app or X.appex, or its main executable) or a bare ELF executable, replacing
// any signature it had. A bundle's signature goes to Contents/_CodeSignature/CodeSignature; a bare
// executable gets it appended as a trailer, the file being replaced atomically with its mode kept.
// Throws CodeSignError; on failure the code is left as it was.
void sign(const std::filesystem::path& path, const SigningIdentity& identity,
          const std::string& identifier, const std::string& teamIdentifier,
          const foundation::PlistDictionary& entitlements);

// The same with the key and the certificate chain (leaf first) as PEM texts.
void sign(const std::filesystem::path& path, std::string_view keyPem, std::string_view chainPem,
          const std::string& identifier, const std::string& teamIdentifier,
          const foundation::PlistDictionary& entitlements);

}  // namespace platform::codesign
