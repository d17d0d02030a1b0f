#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/xpc/Error.h"

// What the XPC bridge and the credential fetcher raise. The texts are the platform's defaults
// for an error enumeration without texts of its own.
class XPCBridgeError : public std::exception {
  public:
    enum class Case {
        internalError,  // carries the XPC error
        alreadyConnected,
        extensionProxyCreationFailed,
        guiProxyCreationFailed,
        registrationFailed,
        guiUnregistered,
        noGUIHandler,
        noNetExtHandler,
        showNotificationFailed,
        unexpectedProxyType,
    };

    explicit XPCBridgeError(Case c);
    static XPCBridgeError internalError(platform::xpc::Error xpcError);

    Case errorCase() const { return case_; }
    // Present for internalError only.
    const std::optional<platform::xpc::Error>& xpcError() const { return xpcError_; }

    // The case name, with its payload for internalError: "noNetExtHandler".
    std::string description() const;
    // "The operation couldn’t be completed. (SkiffZoderOrivuvura.XPCBridgeError error N.)",
    // N counting the payload case first, then the others in declaration order.
    std::string localizedDescription() const;
    // The localised description.
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const XPCBridgeError& a, const XPCBridgeError& b) {
        return a.case_ == b.case_ && a.xpcError_ == b.xpcError_;
    }

  private:
    Case case_;
    std::optional<platform::xpc::Error> xpcError_;
    std::string what_;
};
