/*
 * Makes the client's errors and puts them into words: a short localized text for the user, a
 * localized one that names the case, and an unlocalized form for the log. Both factories and the
 * public constructor end in the private constructor, which stores the payload and works out the
 * what() text at once. The texts are chosen by switching on the case, so a new case needs its own
 * entry in caseName and recoverySuggestion, while the other two methods have a default.
 */
#include "backendlink/LocalAPIError.h"

#include "backendlink/ErrorDescription.h"

#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"

namespace {

using platform::foundation::NSLocalizedString;
using platform::foundation::stringWithFormat;

// The switch has no default, which lets a compiler warn about an enumerator that was added but not
// named here.
const char* caseName(LocalAPIError::Case c) {
    switch (c) {
        case LocalAPIError::Case::localAPIStatusError:
            return "localAPIStatusError";
        case LocalAPIError::Case::localAPIVersionMismatchError:
            return "localAPIVersionMismatchError";
        case LocalAPIError::Case::localAPIBadResponse:
            return "localAPIBadResponse";
        case LocalAPIError::Case::localAPIURLRequestError:
            return "localAPIURLRequestError";
        case LocalAPIError::Case::localAPIBugReportError:
            return "localAPIBugReportError";
        case LocalAPIError::Case::localAPIJSONEncodeError:
            return "localAPIJSONEncodeError";
        case LocalAPIError::Case::notConnected:
            return "notConnected";
        case LocalAPIError::Case::noCredentials:
            return "noCredentials";
        case LocalAPIError::Case::noSessionID:
            return "noSessionID";
    }
    return "";
}

}  // namespace

// The unused payload is always zero and empty, so two errors of the same case made this way
// compare equal.
LocalAPIError::LocalAPIError(Case c) : LocalAPIError(c, 0, {}, {}, {}) {}

// Members are initialised in the order the class declares them, and errorDescription() reads the
// case and the payload. what_ must therefore stay the last member, or it would be built from
// fields that do not exist yet.
LocalAPIError::LocalAPIError(Case c, int status, std::string body, std::string clientVersion,
                             std::string serverVersion)
    : case_(c),
      status_(status),
      body_(std::move(body)),
      clientVersion_(std::move(clientVersion)),
      serverVersion_(std::move(serverVersion)),
      what_(errorDescription()) {}

LocalAPIError LocalAPIError::statusError(int status, std::string body) {
    return LocalAPIError(Case::localAPIStatusError, status, std::move(body), {}, {});
}

LocalAPIError LocalAPIError::versionMismatch(std::string clientVersion, std::string serverVersion) {
    return LocalAPIError(Case::localAPIVersionMismatchError, 0, {}, std::move(clientVersion),
                         std::move(serverVersion));
}

std::string LocalAPIError::errorDescription() const {
    switch (case_) {
        case Case::localAPIStatusError:
            // The order decides which text wins. A 403 whose body contains "SecureStorageError."
            // gives the secure-storage text, and any other 403 gives the permission text and hides
            // its body. A 500 shows its body, such as "disk full", or the internal-error text when
            // the body is empty.
            if (body_.find("SecureStorageError.") != std::string::npos) {
                return NSLocalizedString("errSecureStorage");
            }
            if (status_ == 401 || status_ == 403) return NSLocalizedString("errPermissionDenied");
            if (!body_.empty()) return body_;
            return NSLocalizedString("errInternal");
        case Case::localAPIVersionMismatchError:
            // The placeholders are part of the lookup key, so the key must match the strings table
            // character for character. The client's version fills the first one, the server's the
            // second.
            return stringWithFormat(NSLocalizedString("errVersionMismatch %@ %@"),
                                    {clientVersion_, serverVersion_});
        // These cases share one general text; recoverySuggestion is what tells them apart.
        default:
            return NSLocalizedString("errInternal");
    }
}

std::string LocalAPIError::recoverySuggestion() const {
    switch (case_) {
        case Case::localAPIStatusError:
            // Shows the status and the raw body even where errorDescription replaces them. The
            // number is turned into text first because both placeholders take strings.
            return stringWithFormat(NSLocalizedString("localAPIStatusError (%@) (%@)"),
                                    {std::to_string(status_), body_});
        case Case::localAPIVersionMismatchError:
            return stringWithFormat(NSLocalizedString("localAPIVersionMismatchError (%@) (%@)"),
                                    {clientVersion_, serverVersion_});
        case Case::localAPIBadResponse:
            return NSLocalizedString("localAPIBadResponse");
        case Case::localAPIURLRequestError:
            return NSLocalizedString("localAPIURLRequestError");
        case Case::localAPIBugReportError:
            return NSLocalizedString("localAPIBugReportError");
        case Case::localAPIJSONEncodeError:
            return NSLocalizedString("localAPIJSONEncodeError");
        // From here on the keys differ from the case names, so they cannot be derived from
        // caseName.
        case Case::notConnected:
            return NSLocalizedString("localAPINotConnectedError");
        case Case::noCredentials:
            return NSLocalizedString("localAPINoCredentialsError");
        case Case::noSessionID:
            return NSLocalizedString("localAPINoSessionIDError");
    }
    return "";
}

// Stays unlocalized, so that log lines read the same in every language. A case without payload
// prints its bare name, such as notConnected.
std::string LocalAPIError::description() const {
    switch (case_) {
        case Case::localAPIStatusError:
            return std::string(caseName(case_)) + "(status: " + std::to_string(status_) +
                   ", body: " + debugQuoted(body_) + ")";
        case Case::localAPIVersionMismatchError:
            return std::string(caseName(case_)) + "(clientVersion: " + debugQuoted(clientVersion_) +
                   ", serverVersion: " + debugQuoted(serverVersion_) + ")";
        default:
            return caseName(case_);
    }
}
