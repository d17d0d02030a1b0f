#pragma once

#include <memory>
#include <stdexcept>

#include "platform/extensionkit/NSExtensionContext.h"
#include "share/headless/HeadlessOptions.h"

class ShareRequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The share request a host would hand the extension for these options: one extension item
// holding one attachment per shared thing, in order, with the content text when given. Null
// for --no-context. Throws ShareRequestError for a file that is not there or an image that
// cannot be read.
std::shared_ptr<platform::extensionkit::NSExtensionContext> makeShareRequest(
    const HeadlessOptions& options);
