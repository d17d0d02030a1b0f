#pragma once

// Signs the user in; its requirements are not used by these programs, so none are declared.
class LoginProvider {
  public:
    virtual ~LoginProvider() = default;
};
