#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/extensionkit/host/ExtensionHostOptions.h"
#include "platform/ui/appkit/NSViewController.h"

namespace platform::extensionkit {

// The classes an extension's Info.plist can name as its principal class
// (NSExtension/NSExtensionPrincipalClass), each with what makes one from its nib.
using PrincipalClassFactory = std::function<std::shared_ptr<platform::ui::NSViewController>()>;

// Called by a static object of the extension's code, before main.
void registerPrincipalClass(const std::string& name, PrincipalClassFactory factory);
// Nothing when no class of that name was registered.
PrincipalClassFactory principalClassFactory(const std::string& name);

struct PrincipalClassRegistration {
    PrincipalClassRegistration(const std::string& name, PrincipalClassFactory factory) {
        registerPrincipalClass(name, std::move(factory));
    }
};

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a principal controller offers the host's scripts (tests and users without a display):
// the steps played as a user would, and whether the extension is still at work.
class ScriptablePrincipal {
  public:
    virtual ~ScriptablePrincipal() = default;
    // True while loading, searching or sending: the host waits before the next step.
    virtual bool isBusy() const = 0;
    // Plays one step (not snapshots, which the host takes) on the main actor; throws
    // ScriptError when it cannot (no such device, no search field).
    virtual boost::asio::awaitable<void> perform(const ScriptStep& step) = 0;
    // The views on screen now, one JSON object a line ({"type", "text", "symbol", "label",
    // "frame": [x, y, width, height]}), for tests that drive the window from outside.
    virtual std::string describeViews() = 0;
    // The extension's own state, as one line of JSON whose shape the extension documents, for
    // tests and scripts that check what the views are made of.
    virtual std::string describeModel() = 0;
};

}  // namespace platform::extensionkit
