#pragma once

#include <cstddef>
#include <string_view>

#include "core/model/Json.h"

namespace model {

// Reads a JSON document from bytes that come from another process. The parse is iterative and
// stops at `maximumDepth` levels of nested arrays and objects, so hostile nesting cannot exhaust
// the stack (the platform's decoder has the same limit). A member name that occurs twice in one
// object keeps its first value. Numbers that overflow a double, malformed UTF-8 and trailing
// bytes are refused. Failures throw DecodingError (value not acceptable, at the root).
class JSONParser {
  public:
    static constexpr std::size_t defaultMaximumDepth = 512;

    static Json parse(std::string_view bytes, std::size_t maximumDepth = defaultMaximumDepth);
};

}  // namespace model
