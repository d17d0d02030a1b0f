/*
 * Turns signature verification and requirement evaluation into an accept-or-refuse answer about a
 * peer. The requirement is parsed first, then the code is verified, and only verified code is
 * judged against it. The bundle check locates the main executable and then takes the same route,
 * and failures come back as refusals with a reason.
 */
#include "platform/codesign/CodeSigning.h"

#include "platform/codesign/AnchorStore.h"
#include "platform/codesign/CodeLocation.h"
#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/CodeVerifier.h"
#include "platform/codesign/Requirement.h"
#include "platform/codesign/RequirementError.h"

#include <optional>

namespace platform::codesign {

PeerCheck checkExecutableAgainstRequirement(int executableFd,
                                            const std::filesystem::path& executablePath,
                                            std::string_view requirementText) {
    try {
        std::optional<Requirement> requirement;
        try {
            // Parsing comes first, so a malformed requirement refuses the peer before any file is
            // hashed.
            requirement = Requirement::parse(requirementText);
        } catch (const RequirementError& e) {
            return {false, std::string("the requirement is invalid: ") + e.what()};
        }
        SigningInfo code;
        try {
            code =
                executableFd >= 0 ? verify(executableFd, executablePath) : verify(executablePath);
        } catch (const CodeSignError& e) {
            return {false, e.what()};
        }
        const std::string who = "\"" + code.identifier + "\" (team " + code.teamIdentifier + ")";
        const auto result = requirement->evaluate(code, AnchorStore::fromEnvironment());
        if (!result.satisfied) {
            return {false, who + " does not satisfy the requirement: " + result.reason};
        }
        return {true, who + " satisfies the requirement"};
    } catch (const std::exception& e) {
        // Catches what the inner handlers do not, such as a failed allocation.
        return {false, std::string("the peer could not be checked: ") + e.what()};
    }
}

PeerCheck checkBundleAgainstRequirement(const std::filesystem::path& bundlePath,
                                        std::string_view requirementText) {
    try {
        const CodeLocation code = CodeLocation::resolve(bundlePath);
        // resolve also accepts the main executable inside a bundle, which would pass isBundle, so
        // the path itself must be a directory too.
        if (!code.isBundle() || !std::filesystem::is_directory(bundlePath)) {
            return {false, bundlePath.string() + " is not a bundle"};
        }
        return checkExecutableAgainstRequirement(-1, code.executable, requirementText);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

}  // namespace platform::codesign
