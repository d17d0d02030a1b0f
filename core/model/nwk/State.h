/*
 * Defines the backend's states, their integer values and the JSON coder that uses them.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/model/Json.h"

namespace nwk {

// The backend's state, coded as its integer value.
enum class State : std::int64_t {
    NoState = 0,
    InUseOtherUser = 1,
    NeedsLogin = 2,
    NeedsMachineAuth = 3,
    Stopped = 4,
    Starting = 5,
    Running = 6,
};

// The size, the entries and the bounds in stateFromRawValue all have to follow the enum when a
// state is added.
inline constexpr std::array<State, 7> allStates{
    State::NoState, State::InUseOtherUser, State::NeedsLogin, State::NeedsMachineAuth,
    State::Stopped, State::Starting,       State::Running};

inline constexpr std::int64_t rawValue(State state) {
    return static_cast<std::int64_t>(state);
}
// No state outside 0 to 6.
inline constexpr std::optional<State> stateFromRawValue(std::int64_t value) {
    // The cast alone would take any 64-bit number, because the enum's underlying type is fixed;
    // this check keeps out values without a name.
    if (value < 0 || value > 6) return std::nullopt;
    return static_cast<State>(value);
}

}  // namespace nwk

// Must be declared before code that codes a State, or the general Coder would be chosen there.
template <>
struct model::Coder<nwk::State> {
    static nwk::State decode(const JSONValue& value, CodingPath& path);
    static Json encode(nwk::State value);
};
