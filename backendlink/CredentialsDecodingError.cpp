/*
 * Renders a decoding failure as two texts: a debug print in the style of Swift's DecodingError,
 * which becomes what(), and a short sentence chosen by kind.
 */
#include "backendlink/CredentialsDecodingError.h"

namespace {

std::string codingKey(const std::string& key) {
    return "CodingKeys(stringValue: \"" + key + "\", intValue: nil)";
}

std::string printed(CredentialsDecodingError::Kind kind, const std::string& key,
                    const std::string& debugDescription) {
    using K = CredentialsDecodingError::Kind;
    // An empty key prints as [], while a key prints as a one-element path holding its CodingKeys
    // form.
    std::string path = key.empty() ? "[]" : "[" + codingKey(key) + "]";
    std::string context = "Swift.DecodingError.Context(codingPath: " + path +
                          ", debugDescription: \"" + debugDescription + "\", underlyingError: nil)";
    switch (kind) {
        case K::keyNotFound:
            // The missing key is the first payload here and the path stays empty, unlike the other
            // kinds, which name the key in the path.
            return "keyNotFound(" + codingKey(key) +
                   ", Swift.DecodingError.Context(codingPath: [], debugDescription: \"" +
                   debugDescription + "\", underlyingError: nil))";
        case K::valueNotFound:
            return "valueNotFound(Swift.String, " + context + ")";
        case K::typeMismatch:
            // Without a key the whole document had the wrong kind, so the expected type is a
            // dictionary; with one it is a string.
            return std::string("typeMismatch(") +
                   (key.empty() ? "Swift.Dictionary<Swift.String, Any>" : "Swift.String") + ", " +
                   context + ")";
        case K::dataCorrupted:
            return "dataCorrupted(" + context + ")";
    }
    return debugDescription;
}

}  // namespace

// The base is initialised before the members, so printed() reads both strings before they are
// moved from.
CredentialsDecodingError::CredentialsDecodingError(Kind kind, std::string key,
                                                   std::string debugDescription)
    : std::runtime_error(printed(kind, key, debugDescription)),
      kind_(kind),
      key_(std::move(key)),
      debugDescription_(std::move(debugDescription)) {}

std::string CredentialsDecodingError::localizedDescription() const {
    if (kind_ == Kind::keyNotFound || kind_ == Kind::valueNotFound) {
        return "The data couldn\u2019t be read because it is missing.";
    }
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}
