/*
 * Builds the two texts of an XPC bridge error: a description with the case name and a localised
 * one with the case number. The constructor stores the localised text, so that what() can return a
 * pointer that lives as long as the error.
 */
#include "backendlink/XPCBridgeError.h"

#include "backendlink/ErrorDescription.h"

namespace {

const char* caseName(XPCBridgeError::Case c) {
    using C = XPCBridgeError::Case;
    switch (c) {
        case C::internalError:
            return "internalError";
        case C::alreadyConnected:
            return "alreadyConnected";
        case C::extensionProxyCreationFailed:
            return "extensionProxyCreationFailed";
        case C::guiProxyCreationFailed:
            return "guiProxyCreationFailed";
        case C::registrationFailed:
            return "registrationFailed";
        case C::guiUnregistered:
            return "guiUnregistered";
        case C::noGUIHandler:
            return "noGUIHandler";
        case C::noNetExtHandler:
            return "noNetExtHandler";
        case C::showNotificationFailed:
            return "showNotificationFailed";
        case C::unexpectedProxyType:
            return "unexpectedProxyType";
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn when a new case lacks a name.
    return "unknown";
}

}  // namespace

// localizedDescription() reads case_, so case_ must stay declared before what_.
XPCBridgeError::XPCBridgeError(Case c) : case_(c), what_(localizedDescription()) {}

XPCBridgeError XPCBridgeError::internalError(platform::xpc::Error xpcError) {
    XPCBridgeError error(Case::internalError);
    // what_ needs no update, since the localised text depends on the case alone.
    error.xpcError_ = std::move(xpcError);
    return error;
}

std::string XPCBridgeError::description() const {
    std::string text = caseName(case_);
    // An internalError made through the public constructor has no payload and prints its bare
    // name.
    if (case_ == Case::internalError && xpcError_) {
        // The payload is an NSError, printed as Darwin prints one.
        const auto& e = *xpcError_;
        text += "(xpcError: Error Domain=" + e.domain + " Code=" + std::to_string(e.code) + " " +
                (e.description.empty() ? std::string("\"(null)\"") : debugQuoted(e.description)) +
                ")";
    }
    return text;
}

std::string XPCBridgeError::localizedDescription() const {
    // The only payload case comes first in the numbering; the others follow in order, so the
    // declaration index is the code.
    const int code = static_cast<int>(case_);
    // For example, noNetExtHandler is the eighth case and gives "error 7."; reordering the
    // enumeration changes these texts.
    return "The operation couldn\u2019t be completed. (SkiffZoderOrivuvura.XPCBridgeError error " +
           std::to_string(code) + ".)";
}
