/*
 * Converts lists of widget requests to and from their JSON text. decodeList checks that the root
 * is an array and passes its elements to decodeOne, which finds the case by member name and reads
 * the flag from the payload. Both directions take the names from caseName, so changing a string
 * there makes lists stored earlier unreadable.
 */
#include "StatusWidgets/EphemeralRequest.h"

#include <nlohmann/json.hpp>

#include "core/model/Coding.h"

namespace {

// A new case must be added here too: otherwise encodeList would write it but decodeOne would not
// recognise it.
constexpr EphemeralRequest::Case kCases[] = {EphemeralRequest::Case::setConnected,
                                             EphemeralRequest::Case::setUsingExitNode,
                                             EphemeralRequest::Case::setRunningAsExitNode};

// The case's payload: {"_0": flag}; other members are ignored.
struct Payload {
    bool _0 = false;
    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("_0", &Payload::_0)};
    }
};

EphemeralRequest decodeOne(const model::JSONValue& value, model::CodingPath& path) {
    model::detail::expectObject(value, path);
    std::optional<EphemeralRequest::Case> found;
    std::optional<model::JSONValue> payload;
    int count = 0;
    for (const EphemeralRequest::Case kind : kCases) {
        if (const auto member = value.member(EphemeralRequest::caseName(kind))) {
            found = kind;
            payload = member;
            ++count;
        }
    }
    // Only known names are counted. {"setConnected":{"_0":true},"x":1} passes with a count of 1,
    // while {} gives 0 and an object with two known cases gives 2, and both are refused.
    if (count != 1) {
        throw model::DecodingError(model::DecodingError::Kind::typeMismatch, path,
                                   "Invalid number of keys found, expected one.",
                                   "StatusWidgets.WidgetSharedStore.EphemeralRequest");
    }
    // From here on, errors name the case as part of their path; the error above concerns the
    // element as a whole.
    model::detail::PathScope scope(path, EphemeralRequest::caseName(*found));
    return {*found, model::decodeRecord<Payload>(*payload, path)._0};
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

std::vector<EphemeralRequest> EphemeralRequest::decodeList(std::string_view json) {
    const auto document = platform::foundation::JSONDocument::parse(json);
    const model::JSONValue root = document.root();
    model::CodingPath path;
    if (root.kind() != model::JSONValue::Kind::array) {
        if (root.isNull()) model::detail::throwNull(path, model::detail::arrayType);
        model::detail::throwWrongKind(root, path, model::detail::arrayType);
    }
    std::vector<EphemeralRequest> requests;
    requests.reserve(root.count());
    std::size_t index = 0;
    for (const model::JSONValue element : root.elements()) {
        // One bad element makes the whole call throw, so a partial list is never returned.
        model::detail::PathScope scope(path, index++);
        requests.push_back(decodeOne(element, path));
    }
    return requests;
}

std::string EphemeralRequest::encodeList(const std::vector<EphemeralRequest>& requests) {
    // Created explicitly as an array so that an empty list becomes [] and not null, which
    // decodeList would refuse.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const EphemeralRequest& request : requests) {
        nlohmann::ordered_json item;
        // The inner braces hold a pair that starts with a string, which the library turns into an
        // object, here {"_0":true} or {"_0":false}.
        item[std::string(caseName(request.kind))] = nlohmann::ordered_json{{"_0", request.flag}};
        list.push_back(std::move(item));
    }
    return list.dump();
}
