/*
 * Hands decoding, encoding and equality to the shared record templates, so a field is added in the
 * header and nothing changes here.
 */
#include "core/model/crewcfg/NetworkProfile.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace crewcfg {

NetworkProfile NetworkProfile::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<NetworkProfile>(value, path);
}

model::Json NetworkProfile::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const NetworkProfile& a, const NetworkProfile& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace crewcfg
