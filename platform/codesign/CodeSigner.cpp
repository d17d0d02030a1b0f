/*
 * Signs code by hashing it into a code directory, signing the encoded directory with the caller's
 * identity, and storing the result where verification looks for it. The main sign resolves the
 * path, fills in the caller's fields and hands the directory to signBundle or signBare, which add
 * the hashes. The hashes must be in place before the directory is encoded, because the CMS
 * signature covers those encoded bytes. Both ways end in replaceFile, which puts the finished file
 * in place of the old one.
 */
#include "platform/codesign/CodeSigner.h"

#include "platform/codesign/CmsSignature.h"
#include "platform/codesign/CodeDirectory.h"
#include "platform/codesign/CodeFile.h"
#include "platform/codesign/CodeLocation.h"
#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/SignatureTrailer.h"
#include "platform/posix/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace platform::codesign {

namespace {

constexpr std::uint8_t elfMagic[] = {0x7f, 'E', 'L', 'F'};

// Call this right after the failing system call, because it reads errno.
std::string systemError(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Writes a sibling temporary file through `fill` and renames it over `target`, so that the code
// is never seen half-signed. Replacing the inode also keeps a running executable happy.
struct Ownership {
    mode_t mode = 0644;
    std::optional<std::pair<uid_t, gid_t>> owner;
};

// fill must write the complete new content to fd. A std::system_error becomes a CodeSignError
// here; other exceptions are not caught.
void replaceFile(const std::filesystem::path& target, const Ownership& ownership,
                 const std::function<void(int fd, const std::filesystem::path& temp)>& fill) {
    std::optional<posix::FileOwner> owner;
    if (ownership.owner) owner = posix::FileOwner{ownership.owner->first, ownership.owner->second};
    try {
        posix::writeFileAtomically(target, fill, ownership.mode, owner);
    } catch (const std::system_error& error) {
        throw CodeSignError(std::string("cannot replace ") + target.string() + ": " +
                            error.code().message());
    }
}

std::vector<std::uint8_t> readInfoPlist(const std::filesystem::path& path) {
    const auto bytes = posix::readFile(path, 64 << 20);
    if (!bytes) throw CodeSignError(bytes.message());
    return {bytes->begin(), bytes->end()};
}

// Masking with 07777 drops the file type bits but keeps setuid, setgid and sticky beside the
// permissions: st_mode 0100755 yields 0755.
Ownership ownershipOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw CodeSignError(systemError("cannot examine", path));
    return {static_cast<mode_t>(st.st_mode & 07777), std::pair(st.st_uid, st.st_gid)};
}

void signBundle(const CodeLocation& code, CodeDirectory directory,
                const SigningIdentity& identity) {
    {
        CodeFile executable(code.executable);
        // A bundle's signature is a separate file, so the hash spans the whole executable.
        directory.executableHash = executable.sha256(executable.size());
    }
    // Leaving the hash unset records that there was no Info.plist; verification refuses the bundle
    // if one turns up later.
    if (code.infoPlist) directory.infoPlistHash = CodeFile::sha256(readInfoPlist(*code.infoPlist));
    const auto signature = CmsSignature::create(directory.encode(), identity);

    const std::filesystem::path file = code.signatureFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw CodeSignError("cannot create " + file.parent_path().string() + ": " +
                            error.message());
    }
    replaceFile(file, Ownership{}, [&](int fd, const std::filesystem::path& temp) {
        posix::writeAll(fd, signature, temp);
    });
}

void signBare(const CodeLocation& code, CodeDirectory directory, const SigningIdentity& identity) {
    CodeFile executable(code.executable);
    const std::size_t magicSize = sizeof elfMagic;
    // The size test comes first, so a file shorter than the magic is refused without asking for
    // bytes it does not have.
    if (executable.size() < magicSize ||
        !std::ranges::equal(executable.read(0, magicSize), elfMagic)) {
        throw CodeSignError(code.executable.string() +
                            " is neither a bundle nor an ELF executable");
    }
    std::uint64_t contentLength = executable.size();
    try {
        if (auto trailer = SignatureTrailer::locate(executable)) {
            // Re-signing drops the old trailer: 1000 bytes of program, a 2000-byte signature and
            // the 16 bytes after it make a file of 3016, and contentLength goes back to 1000.
            contentLength = trailer->contentLength;
        }
    } catch (const CodeSignError& e) {
        // Without a sound trailer there is no telling where the program ends.
        throw CodeSignError(std::string("cannot re-sign: ") + e.what());
    }
    directory.executableHash = executable.sha256(contentLength);
    const auto trailer =
        SignatureTrailer::encode(CmsSignature::create(directory.encode(), identity));

    // Through a symbolic link, the file it names is what gets signed.
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(code.executable, error);
    // If the path cannot be resolved it is kept as given, and ownershipOf throws if stat cannot
    // reach it either.
    if (error) target = code.executable;
    replaceFile(target, ownershipOf(target), [&](int fd, const std::filesystem::path& temp) {
        // Copying in 1 MiB pieces bounds the memory used; 2.5 MiB of content takes two full reads
        // and one of half a MiB. min works on 64-bit values, so the cast sees at most chunk.
        constexpr std::size_t chunk = 1 << 20;
        for (std::uint64_t offset = 0; offset < contentLength; offset += chunk) {
            const auto bytes = executable.read(
                offset,
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk, contentLength - offset)));
            posix::writeAll(fd, bytes, temp);
        }
        posix::writeAll(fd, trailer, temp);
    });
}

}  // namespace

void sign(const std::filesystem::path& path, const SigningIdentity& identity,
          const std::string& identifier, const std::string& teamIdentifier,
          const foundation::PlistDictionary& entitlements) {
    // Checked before the path is resolved, so nothing on disk has been touched yet.
    if (identifier.empty()) throw CodeSignError("the signing identifier is empty");
    const CodeLocation code = CodeLocation::resolve(path);
    CodeDirectory directory;
    directory.identifier = identifier;
    directory.teamIdentifier = teamIdentifier;
    directory.entitlements = entitlements;
    if (code.isBundle()) {
        signBundle(code, std::move(directory), identity);
    } else {
        signBare(code, std::move(directory), identity);
    }
}

void sign(const std::filesystem::path& path, std::string_view keyPem, std::string_view chainPem,
          const std::string& identifier, const std::string& teamIdentifier,
          const foundation::PlistDictionary& entitlements) {
    sign(path, SigningIdentity::fromPem(keyPem, chainPem), identifier, teamIdentifier,
         entitlements);
}

}  // namespace platform::codesign
