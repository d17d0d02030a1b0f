#pragma once

// The app's backend manager. Its requirements are not used by these programs, so none are
// declared.
class BackendManager {
  public:
    virtual ~BackendManager() = default;
};
