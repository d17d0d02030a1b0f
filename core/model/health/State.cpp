/*
 * Codes and compares the backend's health through the record helpers; the warnings map is the one
 * field, so it alone decides the outcome.
 */
#include "core/model/health/State.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace health {

State State::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<State>(value, path);
}

model::Json State::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const State& a, const State& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace health
