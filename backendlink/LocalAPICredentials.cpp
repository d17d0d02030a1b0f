#include "backendlink/LocalAPICredentials.h"

#include <nlohmann/json.hpp>

#include "backendlink/CredentialsDecodingError.h"

namespace {

using Kind = CredentialsDecodingError::Kind;

// The decoder's word for a JSON kind.
std::string kindWord(const nlohmann::json& value) {
    if (value.is_string()) return "a string";
    if (value.is_number()) return "number";
    if (value.is_boolean()) return "bool";
    if (value.is_null()) return "null";
    if (value.is_object()) return "a dictionary";
    return "an array";
}

std::string requiredString(const nlohmann::json& object, const std::string& key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw CredentialsDecodingError(Kind::keyNotFound, key,
                                       "No value associated with key CodingKeys(stringValue: \\\"" +
                                           key + "\\\", intValue: nil) (\\\"" + key + "\\\").");
    }
    if (it->is_null()) {
        throw CredentialsDecodingError(Kind::valueNotFound, key,
                                       "Cannot get value of type String -- found null value "
                                       "instead");
    }
    if (!it->is_string()) {
        throw CredentialsDecodingError(
            Kind::typeMismatch, key,
            "Expected to decode String but found " + kindWord(*it) + " instead.");
    }
    return it->get<std::string>();
}

}  // namespace

LocalAPICredentials LocalAPICredentials::decode(const std::vector<std::uint8_t>& data) {
    nlohmann::json document = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (document.is_discarded()) {
        throw CredentialsDecodingError(Kind::dataCorrupted, "",
                                       "The given data was not valid JSON.");
    }
    if (!document.is_object()) {
        throw CredentialsDecodingError(Kind::typeMismatch, "",
                                       "Expected to decode Dictionary<String, Any> but found " +
                                           kindWord(document) + " instead.");
    }
    LocalAPICredentials credentials;
    credentials.port = requiredString(document, "port");
    credentials.token = requiredString(document, "token");
    return credentials;
}

std::vector<std::uint8_t> LocalAPICredentials::encode() const {
    nlohmann::ordered_json document;
    document["port"] = port;
    document["token"] = token;
    const std::string text = document.dump();
    return {text.begin(), text.end()};
}
