/*
 * Decodes and encodes CrewnetStatus through the shared record coder, following the table in its
 * header.
 */
#include "core/model/nwkstate/CrewnetStatus.h"

#include "core/model/Coding.h"

namespace nwkstate {

CrewnetStatus CrewnetStatus::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<CrewnetStatus>(value, path);
}

model::Json CrewnetStatus::encode() const {
    return model::encodeRecord(*this);
}

}  // namespace nwkstate
