#pragma once

#include <memory>
#include <stdexcept>

#include "platform/extensionkit/NSExtensionContext.h"
#include "platform/extensionkit/host/ExtensionHostOptions.h"

namespace platform::extensionkit {

class ShareRequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The share request a desktop's share menu would hand the extension for these options: one
// extension item holding one attachment per shared thing, in order, with the content text when
// given; `onComplete` hears when the extension completes it. Null for --no-context. Throws
// ShareRequestError for a file that is not there or an image that cannot be read.
std::shared_ptr<NSExtensionContext> makeShareRequest(const ExtensionHostOptions& options,
                                                     NSExtensionContext::RequestHook onComplete);

}  // namespace platform::extensionkit
