/*
 * Passes Prefs to the shared coder for JSON and to memberwiseEqual for comparison, so a new member
 * needs no code here.
 */
#include "core/model/nwk/Prefs.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace nwk {

Prefs Prefs::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Prefs>(value, path);
}

model::Json Prefs::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const Prefs& a, const Prefs& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace nwk
