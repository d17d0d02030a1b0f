#pragma once

#include <memory>
#include <string>

#include "core/model/Json.h"

// Any JSON value, held as read and written back as held: the element of the capability maps.
// Two values are equal when they are of the same kind and equal (texts by canonical
// equivalence, numbers by value, arrays element by element, objects as sets of members); the
// text "1" and the number 1 differ.
class AnyJSONValue {
  public:
    // The null value.
    AnyJSONValue();
    explicit AnyJSONValue(model::Json value);

    const model::Json& json() const { return *value_; }
    // Compact JSON text of the value.
    std::string description() const;

    static AnyJSONValue decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const AnyJSONValue& a, const AnyJSONValue& b);

  private:
    // Immutable once made, so sharing it between copies keeps value semantics.
    std::shared_ptr<const model::Json> value_;
};
