#pragma once

#include <string>

#include "platform/codesign/CodeSigning.h"

// Whether the app bundle at a path meets the daemon's requirement now.
//
// A full check reads and hashes the bundle's executable: tens of milliseconds for the GUI app,
// which the relaunch would otherwise wait for. So a verdict that accepted is kept together with
// the identity of the files it read (device, inode, size, modification and change time of the
// executable, the Info.plist and the signature) and given again while none of them changed; the
// check made when the app configures the daemon (warm) then makes its relaunch quick. Anything
// else, or any change, means a full check.
class BundleCheck {
  public:
    static platform::codesign::PeerCheck check(const std::string& bundlePath);
    // Checks the bundle in the background, so that a later check finds the verdict.
    static void warm(const std::string& bundlePath);
    // Lets a check under way finish and drops the ones not started: the process must not exit
    // while a check still hashes with the crypto library that exit tears down.
    static void stop();
};
