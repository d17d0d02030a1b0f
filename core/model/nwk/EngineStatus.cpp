/*
 * Codes, compares and hashes the engine's counters. Only the hash is written out by hand, because
 * it has to fold in a whole map.
 */
#include "core/model/nwk/EngineStatus.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace nwk {

EngineStatus EngineStatus::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<EngineStatus>(value, path);
}

model::Json EngineStatus::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const EngineStatus& a, const EngineStatus& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace nwk

std::size_t std::hash<nwk::EngineStatus>::operator()(const nwk::EngineStatus& status) const {
    model::Hasher hasher;
    hasher.combine(status.RBytes);
    hasher.combine(status.WBytes);
    hasher.combine(status.NumLive);
    std::uint64_t entries = 0;
    // Each entry gets a hasher of its own and the results are added, since a sum is the same in
    // any order: 5 + 9 and 9 + 5 both give 14. The sum is unsigned, so overflow just wraps.
    for (const auto& [key, counters] : status.LivePeers) {
        model::Hasher entry;
        // Key and counters share one hasher, which ties the counters to their peer: swapping them
        // between two peers changes what both entries hash.
        entry.combineText(key);
        entry.combine(static_cast<std::uint64_t>(std::hash<nwkstate::PeerStatusLite>{}(counters)));
        entries += entry.finalize();
    }
    hasher.combine(static_cast<std::uint64_t>(status.LivePeers.size()));
    hasher.combine(entries);
    return hasher.finalize();
}
