#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A request the widget leaves for the GUI app. JSON form: one member named after the case whose
// value holds the flag under "_0", e.g. {"setUsingExitNode":{"_0":false}}.
struct EphemeralRequest {
    enum class Case { setConnected, setUsingExitNode, setRunningAsExitNode };

    Case kind;
    bool flag;

    static EphemeralRequest setConnected(bool value) { return {Case::setConnected, value}; }
    static EphemeralRequest setUsingExitNode(bool value) { return {Case::setUsingExitNode, value}; }
    static EphemeralRequest setRunningAsExitNode(bool value) {
        return {Case::setRunningAsExitNode, value};
    }

    static std::string_view caseName(Case kind);

    // Why a request (or a list of them) could not be decoded.
    class DecodingError : public std::runtime_error {
      public:
        DecodingError(std::string debugDescription, std::vector<std::string> codingPath);
        const std::string& debugDescription() const { return debugDescription_; }
        const std::vector<std::string>& codingPath() const { return codingPath_; }

      private:
        std::string debugDescription_;
        std::vector<std::string> codingPath_;
    };

    // The JSON array of requests, oldest first. Throws DecodingError.
    static std::vector<EphemeralRequest> decodeList(std::string_view json);
    static std::string encodeList(const std::vector<EphemeralRequest>& requests);

    friend bool operator==(const EphemeralRequest&, const EphemeralRequest&) = default;
};
