/*
 * Holds one peer's byte counts, last handshake and key, with a JSON table, equality and a hash.
 * Equality and the hash together let a value be a key in an unordered container. All four members
 * are required in the table.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace nwkstate {

// Traffic counters of one peer.
struct PeerStatusLite {
    std::int64_t RxBytes = 0;
    std::int64_t TxBytes = 0;
    std::string LastHandshake;
    std::string NodeKey;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("RxBytes", &PeerStatusLite::RxBytes),
                          model::requiredField("TxBytes", &PeerStatusLite::TxBytes),
                          model::requiredField("LastHandshake", &PeerStatusLite::LastHandshake),
                          model::requiredField("NodeKey", &PeerStatusLite::NodeKey)};
    }
    static PeerStatusLite decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const PeerStatusLite& a, const PeerStatusLite& b);
};

}  // namespace nwkstate

// Has to be visible wherever an unordered container of these values is used, so it stays in this
// header with the type.
template <>
struct std::hash<nwkstate::PeerStatusLite> {
    std::size_t operator()(const nwkstate::PeerStatusLite& counters) const;
};
