#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Code signatures, as this library writes and checks them:
// - The sealed facts are a "code directory", a binary property list (CodeDirectory.h): version,
//   identifier, teamIdentifier, hashType "sha256", executableHash, infoPlistHash (bundles with a
//   Contents/Info.plist only) and entitlements, in that key order.
// - The signature is a DER CMS SignedData over those bytes, content attached, one SHA-256 signer,
//   carrying the signer's certificate and its intermediates (CmsSignature.h).
// - A bundle (X.app, X.appex; executable Contents/MacOS/<CFBundleExecutable>) keeps it in
//   Contents/_CodeSignature/CodeSignature. A bare ELF executable has it appended:
//   [CMS DER][8-byte little-endian length]["BMCSIG01"], its hash covering every byte before that
//   trailer (SignatureTrailer.h). Loaders ignore the trailing bytes.
// - Requirements (Requirement.h) judge a valid signature: trust in its chain against the anchor
//   store, certificate fields, the identifier.
namespace platform::codesign {

// Outcome of checking a connecting peer; `reason` says why it was refused (or what was accepted),
// in words fit for a log line.
struct PeerCheck {
    bool accepted;
    std::string reason;
};

// The check an XPC listener runs on a peer before reading anything from it.
//
// executableFd: an open read-only descriptor of the peer's executable (for a peer process, opened
// through /proc/PID/exe, so that the bytes hashed are those of the inode that process runs), or -1
// to open `executablePath` here. The descriptor is neither closed nor moved (reads use pread).
// executablePath: the executable's resolved path; a bundle around it (X.app/Contents/MacOS/name)
// supplies the Info.plist and the signature.
// requirementText: the requirement the peer's signature must satisfy. A requirement that does not
// parse refuses every peer. Anchors come from BM_CODESIGN_ANCHORS (default
// /etc/brindlemesh/anchors.pem).
//
// Never throws: every failure (unsigned, tampered, unreadable, bad requirement) is a refusal.
PeerCheck checkExecutableAgainstRequirement(int executableFd,
                                            const std::filesystem::path& executablePath,
                                            std::string_view requirementText);

// The same for an application bundle given by its path (the folder X.app itself): its main
// executable, Info.plist and signature. Refuses anything that is not a bundle. Never throws.
PeerCheck checkBundleAgainstRequirement(const std::filesystem::path& bundlePath,
                                        std::string_view requirementText);

}  // namespace platform::codesign
