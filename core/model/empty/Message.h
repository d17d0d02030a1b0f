#pragma once

#include "core/model/Json.h"

namespace empty {

// A message without content. Decoding takes any JSON value without looking at it; encoding
// writes an empty object. As an optional field only its presence tells.
struct Message {
    static Message decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};

}  // namespace empty
