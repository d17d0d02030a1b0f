#pragma once

#include <optional>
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

    // The JSON array of requests, oldest first, through the one strict reader. Throws
    // model::DecodingError.
    static std::vector<EphemeralRequest> decodeList(std::string_view json);
    static std::string encodeList(const std::vector<EphemeralRequest>& requests);

    friend bool operator==(const EphemeralRequest&, const EphemeralRequest&) = default;
};
