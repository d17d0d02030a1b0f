/*
 * Decodes and encodes ExitNodeStatus through the shared record coder, following the table in its
 * header.
 */
#include "core/model/nwkstate/ExitNodeStatus.h"

#include "core/model/Coding.h"

namespace nwkstate {

ExitNodeStatus ExitNodeStatus::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<ExitNodeStatus>(value, path);
}

model::Json ExitNodeStatus::encode() const {
    return model::encodeRecord(*this);
}

}  // namespace nwkstate
