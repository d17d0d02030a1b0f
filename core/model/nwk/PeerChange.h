/*
 * Holds one peer's number together with whichever of its other details changed, and converts the
 * set to and from JSON. An unset optional means nothing was given for that detail.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace nwk {

// A change to one peer; coded only. `NodeID` is fixed at construction.
class PeerChange {
  public:
    // Only the number must be passed; Online alone can be set with PeerChange(5, true), which
    // leaves both texts unset.
    explicit PeerChange(std::int64_t NodeID, std::optional<bool> Online = std::nullopt,
                        std::optional<std::string> LastSeen = std::nullopt,
                        std::optional<std::string> KeyExpiry = std::nullopt)
        : Online(Online),
          LastSeen(std::move(LastSeen)),
          KeyExpiry(std::move(KeyExpiry)),
          NodeID_(NodeID) {}

    std::int64_t NodeID() const { return NodeID_; }
    std::optional<bool> Online;
    std::optional<std::string> LastSeen;
    std::optional<std::string> KeyExpiry;

    // Taking the address of the private NodeID_ is allowed here because the table is built inside
    // the class.
    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("NodeID", &PeerChange::NodeID_),
                          model::optionalField("Online", &PeerChange::Online),
                          model::optionalField("LastSeen", &PeerChange::LastSeen),
                          model::optionalField("KeyExpiry", &PeerChange::KeyExpiry)};
    }
    static PeerChange decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

  private:
    // Opens NodeID_ and the private constructor to the record coder, so that callers still can't
    // make a change without a number.
    friend struct model::FieldAccess;
    PeerChange() = default;

    std::int64_t NodeID_ = 0;
};

}  // namespace nwk
