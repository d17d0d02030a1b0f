/*
 * Decodes and encodes PeerChange by handing it to the shared record coder, with the keys taken
 * from its codingFields table.
 */
#include "core/model/nwk/PeerChange.h"

#include "core/model/Coding.h"

namespace nwk {

PeerChange PeerChange::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<PeerChange>(value, path);
}

model::Json PeerChange::encode() const {
    return model::encodeRecord(*this);
}

}  // namespace nwk
