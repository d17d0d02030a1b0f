/*
 * Groups three signed 64-bit counters with a map of per-peer status, all four required when
 * decoding. Equality and the hash cover the same fields, so a status can be a key in an unordered
 * container.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/nwkstate/PeerStatusLite.h"

namespace nwk {

// Counters of the engine.
struct EngineStatus {
    std::int64_t RBytes = 0;
    std::int64_t WBytes = 0;
    // Stored as received; nothing here ties it to the size of `LivePeers`.
    std::int64_t NumLive = 0;
    // Not optional, so having no entries is an empty map rather than an unset field.
    std::map<std::string, nwkstate::PeerStatusLite> LivePeers;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("RBytes", &EngineStatus::RBytes),
                          model::requiredField("WBytes", &EngineStatus::WBytes),
                          model::requiredField("NumLive", &EngineStatus::NumLive),
                          model::requiredField("LivePeers", &EngineStatus::LivePeers)};
    }
    static EngineStatus decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const EngineStatus& a, const EngineStatus& b);
};

}  // namespace nwk

// All four fields in order; the map's entries are combined without regard to their order.
template <>
struct std::hash<nwk::EngineStatus> {
    std::size_t operator()(const nwk::EngineStatus& status) const;
};
