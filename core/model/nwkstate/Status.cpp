/*
 * Decodes and encodes Status through the shared record coder, following its header's table.
 */
#include "core/model/nwkstate/Status.h"

#include "core/model/Coding.h"

namespace nwkstate {

Status Status::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Status>(value, path);
}

model::Json Status::encode() const {
    return model::encodeRecord(*this);
}

}  // namespace nwkstate
