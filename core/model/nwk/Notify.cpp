/*
 * Codes a bus message through the record helpers, with no rule between fields added here.
 */
#include "core/model/nwk/Notify.h"

#include "core/model/Coding.h"

namespace nwk {

Notify Notify::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Notify>(value, path);
}

model::Json Notify::encode() const {
    return model::encodeRecord(*this);
}

}  // namespace nwk
