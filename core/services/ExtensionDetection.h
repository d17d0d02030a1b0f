#pragma once

// Tells whether the network extension is installed; its requirements are not used by these
// programs, so none are declared.
class ExtensionDetection {
  public:
    virtual ~ExtensionDetection() = default;
};
