/*
 * Hands decoding, encoding and equality to the shared record templates. Equality follows the field
 * table, so a field missing there would not be compared.
 */
#include "core/model/crewcfg/ClientVersion.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace crewcfg {

ClientVersion ClientVersion::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<ClientVersion>(value, path);
}

model::Json ClientVersion::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const ClientVersion& a, const ClientVersion& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace crewcfg
