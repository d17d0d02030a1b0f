/*
 * Converts GoError from and to JSON by handing both directions to the generic record helpers.
 */
#include "backendlink/GoError.h"

#include "core/model/Coding.h"

GoError GoError::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<GoError>(value, path);
}

model::Json GoError::encode() const {
    return model::encodeRecord(*this);
}
