/*
 * Codes and compares PeerStatusLite through shared code, and computes its hash by hand.
 */
#include "core/model/nwkstate/PeerStatusLite.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace nwkstate {

PeerStatusLite PeerStatusLite::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<PeerStatusLite>(value, path);
}

model::Json PeerStatusLite::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const PeerStatusLite& a, const PeerStatusLite& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace nwkstate

// Mixes in all four members. Values that compare equal must hash alike, so a member that
// operator== ignores must not be added here.
std::size_t std::hash<nwkstate::PeerStatusLite>::operator()(
    const nwkstate::PeerStatusLite& counters) const {
    model::Hasher hasher;
    hasher.combine(counters.RxBytes);
    hasher.combine(counters.TxBytes);
    // Texts go through combineText, not combine; it has to agree with the way memberwiseEqual
    // compares text.
    hasher.combineText(counters.LastHandshake);
    hasher.combineText(counters.NodeKey);
    return hasher.finalize();
}
