#pragma once

#include <string_view>

#include "core/model/DecodingError.h"
#include "core/model/Json.h"

namespace model {

// A JSON document from another process as an in-memory tree, for the few readers that keep
// values as read (AnyJSONValue) or edit them. The bytes go through the one strict reader
// (platform::foundation::JSONDocument: depth limit, no trailing bytes, strict UTF-8 and
// numbers); a member name that occurs twice in one object keeps its first value. Throws
// DecodingError.
class JSONParser {
  public:
    static Json parse(std::string_view bytes);
    // The tree of one value of a parsed document.
    static Json tree(const JSONValue& value);
};

}  // namespace model
