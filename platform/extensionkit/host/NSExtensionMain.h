#pragma once

namespace platform::extensionkit {

// The entry point of an extension's executable, as the extension host runs it: builds the share
// request from the command line (ExtensionHostOptions), makes the principal class named in the
// bundle's Info.plist (NSExtension/NSExtensionPrincipalClass), hands it the request, calls its
// awakeFromNib and shows its view in a window, or headless with the scripted steps. Returns the
// exit status: 0 when the request was completed, 1 when the sheet closed without that, 2 for a
// bad command line or a bundle without a principal class.
int NSExtensionMain(int argc, char** argv);

}  // namespace platform::extensionkit
