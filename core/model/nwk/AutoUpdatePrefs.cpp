/*
 * Codes and compares the two switches by way of the record helpers; an unset switch is a state of
 * its own, distinct from false.
 */
#include "core/model/nwk/AutoUpdatePrefs.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace nwk {

AutoUpdatePrefs AutoUpdatePrefs::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<AutoUpdatePrefs>(value, path);
}

model::Json AutoUpdatePrefs::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const AutoUpdatePrefs& a, const AutoUpdatePrefs& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace nwk
