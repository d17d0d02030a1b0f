/*
 * Builds the texts of a decoding error. The long printed form is put together once, during
 * construction, and becomes what(); the short path and the localized description are made on
 * request from the stored path and kind. The helpers nest: the printed error holds a context, the
 * context a path, and the path its coding keys.
 */
#include "platform/foundation/json/DecodingError.h"

namespace platform::foundation {

namespace {

// A text as the platform's debug print shows it inside a printed error.
std::string quoted(const std::string& text) {
    // Only quotes and backslashes are escaped, so a"b becomes "a\"b"; other characters, line
    // breaks included, pass through unchanged.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string codingKey(const CodingPathElement& element) {
    if (const auto* name = std::get_if<std::string>(&element)) {
        return "CodingKeys(stringValue: " + quoted(*name) + ", intValue: nil)";
    }
    // An element that is not a name must be an index: 3 prints as _CodingKey(stringValue: "Index
    // 3", intValue: 3).
    const std::string index = std::to_string(std::get<std::size_t>(element));
    return "_CodingKey(stringValue: \"Index " + index + "\", intValue: " + index + ")";
}

std::string printedPath(CodingPath::const_iterator begin, CodingPath::const_iterator end) {
    std::string text = "[";
    for (auto it = begin; it != end; ++it) {
        if (it != begin) text += ", ";
        text += codingKey(*it);
    }
    return text + "]";
}

// The standard library's types print with their module's name; the programs' own types come
// with theirs ("StatusWidgets.WidgetSharedStore.EphemeralRequest").
std::string qualified(const std::string& type) {
    // A dot anywhere marks a type that already has its module, so "Int64" becomes "Swift.Int64"
    // and "Module.Type" stays as it is.
    return type.find('.') == std::string::npos ? "Swift." + type : type;
}

std::string printed(DecodingError::Kind kind, const CodingPath& path,
                    const std::string& debugDescription, const std::string& type,
                    const std::string& underlying) {
    using Kind = DecodingError::Kind;
    // A missing key is printed apart from the path of its container.
    const bool keyed = kind == Kind::keyNotFound && !path.empty();
    // For a missing ID in Node, the path Node, ID is split: ID is printed as the key and only Node
    // remains in the context. An empty path has no last element to split off, so the key prints as
    // nil.
    const auto containerEnd = keyed ? path.end() - 1 : path.end();
    std::string underlyingText = "nil";
    // An empty text means there is no underlying error. Otherwise it appears twice, first quoted
    // and then bare.
    if (!underlying.empty()) {
        underlyingText = "Optional(Error Domain=NSCocoaErrorDomain Code=3840 " + quoted(underlying) +
                         " UserInfo={NSDebugDescription=" + underlying + "})";
    }
    const std::string context = "Swift.DecodingError.Context(codingPath: " +
                                printedPath(path.begin(), containerEnd) +
                                ", debugDescription: " + quoted(debugDescription) +
                                ", underlyingError: " + underlyingText + ")";
    switch (kind) {
        case Kind::keyNotFound:
            return "keyNotFound(" + (keyed ? codingKey(path.back()) : std::string("nil")) + ", " +
                   context + ")";
        case Kind::valueNotFound:
            return "valueNotFound(" + qualified(type) + ", " + context + ")";
        case Kind::typeMismatch:
            return "typeMismatch(" + qualified(type) + ", " + context + ")";
        case Kind::dataCorrupted:
            return "dataCorrupted(" + context + ")";
    }
    // Reached only if kind holds a value outside the enumeration.
    return debugDescription;
}

}  // namespace

// The base class is initialised first, so printed() reads the parameters before they are moved
// into the members. The type is not stored and survives only inside what().
DecodingError::DecodingError(Kind kind, CodingPath path, std::string debugDescription,
                             std::string type, std::string underlying)
    : std::runtime_error(printed(kind, path, debugDescription, type, underlying)),
      kind_(kind),
      path_(std::move(path)),
      debugDescription_(std::move(debugDescription)),
      underlying_(std::move(underlying)) {}

std::string DecodingError::pathText() const {
    // The qualifier is needed because the plain name would find this member, which takes no
    // argument.
    return foundation::pathText(path_);
}

std::string DecodingError::localizedDescription() const {
    if (kind_ == Kind::keyNotFound || kind_ == Kind::valueNotFound) {
        return "The data couldn\u2019t be read because it is missing.";
    }
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}

std::string pathText(const CodingPath& path) {
    std::string text;
    // A dot goes before a name unless the text is still empty, and an index attaches directly: 3,
    // Node, ID gives [3].Node.ID, while items, 0 gives items[0].
    for (const auto& element : path) {
        if (const auto* name = std::get_if<std::string>(&element)) {
            if (!text.empty()) text += '.';
            text += *name;
        } else {
            text += '[' + std::to_string(std::get<std::size_t>(element)) + ']';
        }
    }
    return text;
}

}  // namespace platform::foundation
