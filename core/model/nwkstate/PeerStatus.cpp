/*
 * Links PeerStatus to the shared code for records: decoding to a new value or into an existing
 * one, encoding, and comparison.
 */
#include "core/model/nwkstate/PeerStatus.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace nwkstate {

PeerStatus PeerStatus::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<PeerStatus>(value, path);
}

void PeerStatus::decodeInto(const model::JSONValue& value, model::CodingPath& path,
                            PeerStatus& into) {
    // The caller owns the target, so no second PeerStatus is built and moved here.
    model::decodeRecordInto(value, path, into);
}

model::Json PeerStatus::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const PeerStatus& a, const PeerStatus& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace nwkstate
