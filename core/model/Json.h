#pragma once

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/json/DecodingError.h"
#include "platform/foundation/json/JSONReader.h"

namespace model {

// The in-memory JSON value of the model, for encoding and for values held as read
// (AnyJSONValue). Objects keep their members in the order they were read or added, so that
// encoding hands members to the writer in the order the records declare.
using Json = nlohmann::ordered_json;

// What decoding reads: a value of a document parsed by the one strict reader.
using JSONValue = platform::foundation::JSONValue;

using PathElement = platform::foundation::CodingPathElement;
using CodingPath = platform::foundation::CodingPath;

// How one kind of value is read from and written to JSON. Defined in Coding.h for texts,
// Booleans, integers, lists, maps and records; enumerations and the few values that code
// themselves specialise it next to their own declaration.
template <class T, class Enable = void>
struct Coder;

}  // namespace model
