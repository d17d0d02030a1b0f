#pragma once

#include <exception>
#include <string>

// What the LocalAPI client raises. The user-facing texts come from the main bundle's strings
// table, looked up by key.
class LocalAPIError : public std::exception {
  public:
    enum class Case {
        localAPIStatusError,
        localAPIVersionMismatchError,
        localAPIBadResponse,
        localAPIURLRequestError,
        localAPIBugReportError,
        localAPIJSONEncodeError,
        notConnected,
        noCredentials,
        noSessionID,
    };

    // For the cases without payload.
    explicit LocalAPIError(Case c);
    static LocalAPIError statusError(int status, std::string body);
    static LocalAPIError versionMismatch(std::string clientVersion, std::string serverVersion);

    Case errorCase() const { return case_; }
    // localAPIStatusError only.
    int status() const { return status_; }
    const std::string& body() const { return body_; }
    // localAPIVersionMismatchError only.
    const std::string& clientVersion() const { return clientVersion_; }
    const std::string& serverVersion() const { return serverVersion_; }

    std::string errorDescription() const;
    std::string recoverySuggestion() const;
    // The case name with its payload, as log lines print it:
    // localAPIStatusError(status: 500, body: "x").
    std::string description() const;
    // The error description, worked out when the error is made.
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const LocalAPIError& a, const LocalAPIError& b) {
        return a.case_ == b.case_ && a.status_ == b.status_ && a.body_ == b.body_ &&
               a.clientVersion_ == b.clientVersion_ && a.serverVersion_ == b.serverVersion_;
    }

  private:
    LocalAPIError(Case c, int status, std::string body, std::string clientVersion,
                  std::string serverVersion);

    Case case_;
    int status_ = 0;
    std::string body_;
    std::string clientVersion_;
    std::string serverVersion_;
    std::string what_;
};
