/*
 * Proves that code still matches what its signature sealed, and returns the sealed facts with the
 * signer's certificates. Both verify overloads find the parts of the code, open the executable and
 * hand over to check. There the signature is fetched and opened first, and the hashes in its
 * directory are then compared with the files on disk. SigningInfo is filled only after these
 * comparisons have passed, so callers get no partial result.
 */
#include "platform/codesign/CodeVerifier.h"

#include "platform/codesign/CmsSignature.h"
#include "platform/codesign/CodeDirectory.h"
#include "platform/codesign/CodeFile.h"
#include "platform/codesign/CodeLocation.h"
#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/SignatureTrailer.h"

#include <cerrno>
#include <system_error>

namespace platform::codesign {

namespace {

std::vector<std::uint8_t> readSignatureFile(const CodeLocation& code) {
    const std::filesystem::path file = code.signatureFile();
    std::error_code error;
    // An error while looking counts as a missing file, because exists returns false then.
    if (!std::filesystem::exists(file, error)) {
        throw CodeSignError(code.bundle->string() + " is not signed (it has no " +
                            std::filesystem::relative(file, *code.bundle).string() + ")");
    }
    CodeFile signature(file);
    // The file's size decides how much the read below brings into memory, so the limit has to come
    // first.
    if (signature.size() > SignatureTrailer::maxSignatureSize) {
        throw CodeSignError("the signature file " + file.string() + " is too large to be one");
    }
    return signature.read(0, static_cast<std::size_t>(signature.size()));
}

std::string mebibytes(std::uint64_t bytes) {
    // Rounds down: 1.5 MiB prints as "1 MiB".
    return std::to_string(bytes >> 20) + " MiB";
}

SigningInfo check(const CodeFile& executable, const CodeLocation& code) {
    if (executable.size() > maxExecutableSize) {
        throw CodeSignError("the executable " + code.executable.string() + " is larger (" +
                            mebibytes(executable.size()) + ") than the " +
                            mebibytes(maxExecutableSize) + " that are checked");
    }
    std::vector<std::uint8_t> signature;
    // A bundle's executable is hashed whole. For a bare one this shrinks to the bytes before the
    // trailer, since the signature cannot cover itself.
    std::uint64_t sealedLength = executable.size();
    if (code.isBundle()) {
        signature = readSignatureFile(code);
    } else {
        const auto trailer = SignatureTrailer::locate(executable);
        if (!trailer) throw CodeSignError(code.executable.string() + " is not signed");
        sealedLength = trailer->contentLength;
        signature = executable.read(trailer->contentLength,
                                    static_cast<std::size_t>(trailer->signatureLength));
    }

    CmsSignature::Opened opened = CmsSignature::open(signature);
    // The directory is decoded from the content that open returned, so the hashes compared below
    // are the signed ones.
    CodeDirectory directory = CodeDirectory::decode(opened.content);

    const std::string what = code.isBundle() ? code.bundle->string() : code.executable.string();
    if (executable.sha256(sealedLength) != directory.executableHash) {
        throw CodeSignError("the executable " + code.executable.string() +
                            " was modified after signing");
    }
    // The Info.plist and its sealed hash must both exist or both be absent. Refusing a hash
    // without a file also keeps a signature made for a bundle with an Info.plist from passing on a
    // bare executable.
    if (code.infoPlist) {
        if (!directory.infoPlistHash) {
            throw CodeSignError("the Info.plist of " + what + " is not sealed by its signature");
        }
        CodeFile infoPlist(*code.infoPlist);
        if (infoPlist.size() > maxInfoPlistSize) {
            throw CodeSignError("the Info.plist of " + what + " is larger than the " +
                                mebibytes(maxInfoPlistSize) + " that are checked");
        }
        if (infoPlist.sha256(infoPlist.size()) != *directory.infoPlistHash) {
            throw CodeSignError("the Info.plist of " + what + " was modified after signing");
        }
    } else if (directory.infoPlistHash) {
        throw CodeSignError(code.isBundle()
                                ? "the Info.plist of " + what + " sealed by its signature is gone"
                                : "the signature of " + what + " was made for a bundle");
    }

    SigningInfo info;
    info.identifier = std::move(directory.identifier);
    info.teamIdentifier = std::move(directory.teamIdentifier);
    info.entitlements = std::move(directory.entitlements);
    info.certificates = std::move(opened.chain);
    info.executablePath = code.executable;
    info.bundlePath = code.bundle;
    return info;
}

}  // namespace

SigningInfo verify(const std::filesystem::path& path) {
    const CodeLocation code = CodeLocation::resolve(path);
    const CodeFile executable(code.executable);
    return check(executable, code);
}

SigningInfo verify(int executableFd, const std::filesystem::path& executablePath) {
    const CodeLocation code = CodeLocation::forExecutable(executablePath);
    // The bytes hashed come from the descriptor; the path serves to find the bundle's other files
    // and to word the messages.
    const CodeFile executable(executableFd, executablePath);
    return check(executable, code);
}

}  // namespace platform::codesign
