/*
 * Turns a decoding failure into readable text: what went wrong, where in the document, and any
 * detail. The text is composed once, at construction, and becomes the exception's message, while
 * kind, path and detail are kept beside it.
 */
#include "core/model/DecodingError.h"

namespace model {

namespace {

std::string describe(DecodingError::Kind kind, const CodingPath& path, const std::string& detail) {
    std::string text = DecodingError::kindName(kind);
    const std::string where = model::pathText(path);
    text += where.empty() ? std::string(" at the document's root") : " at " + where;
    if (!detail.empty()) text += ": " + detail;
    return text;
}

}  // namespace

DecodingError::DecodingError(Kind kind, CodingPath path, std::string detail)
    : std::runtime_error(describe(kind, path, detail)),
      kind_(kind),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

std::string DecodingError::pathText() const {
    return model::pathText(path_);
}

std::string DecodingError::kindName(Kind kind) {
    switch (kind) {
        case Kind::memberMissing:
            return "member missing";
        case Kind::nullValue:
            return "null value";
        case Kind::wrongKind:
            return "wrong kind of value";
        case Kind::valueNotAcceptable:
            return "value not acceptable";
    }
    return "decoding failed";
}

// Names are joined by dots and indexes are put in brackets without one: "items", 2, "name" gives
// "items[2].name". An empty path gives an empty text.
std::string pathText(const CodingPath& path) {
    std::string text;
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

}  // namespace model
