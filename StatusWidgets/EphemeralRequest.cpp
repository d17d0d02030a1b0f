#include "StatusWidgets/EphemeralRequest.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
constexpr EphemeralRequest::Case kCases[] = {EphemeralRequest::Case::setConnected,
                                             EphemeralRequest::Case::setUsingExitNode,
                                             EphemeralRequest::Case::setRunningAsExitNode};

EphemeralRequest decodeOne(const Json& value, std::vector<std::string> path) {
    if (!value.is_object())
        throw EphemeralRequest::DecodingError(
            "Expected to decode Dictionary<String, Any> but found something else instead.", path);
    std::optional<EphemeralRequest::Case> found;
    int count = 0;
    for (EphemeralRequest::Case kind : kCases) {
        if (value.contains(std::string(EphemeralRequest::caseName(kind)))) {
            found = kind;
            ++count;
        }
    }
    if (count != 1)
        throw EphemeralRequest::DecodingError("Invalid number of keys found, expected one.", path);
    const std::string name(EphemeralRequest::caseName(*found));
    path.push_back(name);
    const Json& payload = value.at(name);
    if (!payload.is_object())
        throw EphemeralRequest::DecodingError(
            "Expected to decode Dictionary<String, Any> but found something else instead.", path);
    const auto flag = payload.find("_0");
    if (flag == payload.end()) {
        path.push_back("_0");
        throw EphemeralRequest::DecodingError("No value associated with key \"_0\".", path);
    }
    if (!flag->is_boolean()) {
        path.push_back("_0");
        throw EphemeralRequest::DecodingError("Expected to decode Bool but found something else.",
                                              path);
    }
    return {*found, flag->get<bool>()};
}

std::string joined(const std::vector<std::string>& path) {
    std::string text;
    for (const auto& part : path)
        text += (text.empty() ? "" : ".") + part;
    return text;
}

}  // namespace

std::string_view EphemeralRequest::caseName(Case kind) {
    switch (kind) {
        case Case::setConnected:
            return "setConnected";
        case Case::setUsingExitNode:
            return "setUsingExitNode";
        case Case::setRunningAsExitNode:
            return "setRunningAsExitNode";
    }
    return {};
}

EphemeralRequest::DecodingError::DecodingError(std::string debugDescription,
                                               std::vector<std::string> codingPath)
    : std::runtime_error(debugDescription +
                         (codingPath.empty() ? "" : " (at " + joined(codingPath) + ")")),
      debugDescription_(std::move(debugDescription)),
      codingPath_(std::move(codingPath)) {}

std::vector<EphemeralRequest> EphemeralRequest::decodeList(std::string_view json) {
    const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded()) throw DecodingError("The given data was not valid JSON.", {});
    if (!root.is_array())
        throw DecodingError("Expected to decode Array<Any> but found something else instead.", {});
    std::vector<EphemeralRequest> requests;
    requests.reserve(root.size());
    for (std::size_t i = 0; i < root.size(); ++i)
        requests.push_back(decodeOne(root[i], {"Index " + std::to_string(i)}));
    return requests;
}

std::string EphemeralRequest::encodeList(const std::vector<EphemeralRequest>& requests) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const EphemeralRequest& request : requests) {
        nlohmann::ordered_json item;
        item[std::string(caseName(request.kind))] = nlohmann::ordered_json{{"_0", request.flag}};
        list.push_back(std::move(item));
    }
    return list.dump();
}
