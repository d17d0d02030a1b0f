#pragma once

#include <stdexcept>
#include <string>

// Why the credentials reply does not decode, in the kinds of the platform's JSON decoder: a
// member missing, null where text is required, a value of the wrong JSON kind, or no JSON at all.
// The texts never quote the reply, which carries the token.
class CredentialsDecodingError : public std::runtime_error {
  public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    CredentialsDecodingError(Kind kind, std::string key, std::string debugDescription);

    Kind kind() const { return kind_; }
    // The member that failed; empty when the document itself is at fault.
    const std::string& key() const { return key_; }
    const std::string& debugDescription() const { return debugDescription_; }
    // "The data couldn’t be read because it is missing." (missing or null) or "… because it
    // isn’t in the correct format." (wrong kind, not JSON).
    std::string localizedDescription() const;

  private:
    Kind kind_;
    std::string key_;
    std::string debugDescription_;
};
