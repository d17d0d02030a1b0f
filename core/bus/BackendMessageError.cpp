/*
 * Builds the backend link's error values and turns each into text. The constructor is private, so
 * errors come from the static factories; each fixes a kind, and only ErrorFromBackend carries a
 * message. The kind then decides both texts: what() gets a fixed, untranslated name at
 * construction, while errorDescription() looks its text up at each call.
 */
#include "core/bus/BackendMessageError.h"

#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"

using platform::foundation::NSLocalizedString;
using platform::foundation::stringWithFormat;

namespace {

const char* kindName(BackendMessageError::Kind kind) {
    switch (kind) {
        case BackendMessageError::Kind::ErrorFromBackend:
            return "ErrorFromBackend";
        case BackendMessageError::Kind::NoConnection:
            return "NoConnection";
        case BackendMessageError::Kind::Disconnected:
            return "Disconnected";
        case BackendMessageError::Kind::BadResponse:
            return "BadResponse";
        case BackendMessageError::Kind::UpdatePending:
            return "UpdatePending";
    }
    return "BackendMessageError";
}

// Two lookups: the key's entry serves as the format and the hint fills its %@. Without a table,
// "noConnectionToBackend (%@)" gives "noConnectionToBackend (backendVerifyConfiguration)".
std::string withVerifyHint(const char* key) {
    return stringWithFormat(NSLocalizedString(key), {NSLocalizedString("backendVerifyConfiguration")});
}

}  // namespace

BackendMessageError::BackendMessageError(Kind kind, std::string message)
    : std::runtime_error(kindName(kind)), kind_(kind), message_(std::move(message)) {}

BackendMessageError BackendMessageError::ErrorFromBackend(std::string message) {
    return {Kind::ErrorFromBackend, std::move(message)};
}
BackendMessageError BackendMessageError::NoConnection() {
    return {Kind::NoConnection, {}};
}
BackendMessageError BackendMessageError::Disconnected() {
    return {Kind::Disconnected, {}};
}
BackendMessageError BackendMessageError::BadResponse() {
    return {Kind::BadResponse, {}};
}
BackendMessageError BackendMessageError::UpdatePending() {
    return {Kind::UpdatePending, {}};
}

std::optional<std::string> BackendMessageError::errorDescription() const {
    switch (kind_) {
        case Kind::ErrorFromBackend:
            // Returned as it is, not used as a format, so a %@ in the backend's text survives.
            return message_;
        case Kind::NoConnection:
            return withVerifyHint("noConnectionToBackend (%@)");
        case Kind::Disconnected:
            return withVerifyHint("backendDisconnected (%@)");
        case Kind::BadResponse:
            return withVerifyHint("backendBadResponse (%@)");
        case Kind::UpdatePending:
            // A present but empty text, which callers can tell from nullopt.
            return std::string();
    }
    return std::nullopt;
}
