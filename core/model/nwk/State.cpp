/*
 * Turns a JSON integer into a State and back, refusing numbers that name no state.
 */
#include "core/model/nwk/State.h"

#include <string>

#include "core/model/Coding.h"

nwk::State model::Coder<nwk::State>::decode(const JSONValue& value, CodingPath& path) {
    // Values that aren't integers fail in the integer coder, before the range is looked at.
    const std::int64_t number = Coder<std::int64_t>::decode(value, path);
    const auto state = nwk::stateFromRawValue(number);
    // 6 gives Running, while 7 gives no state and ends in the error. The dereference below relies
    // on that call not returning.
    if (!state) {
        detail::throwNotAcceptable(
            path, "Cannot initialize State from invalid Int value " + std::to_string(number));
    }
    return *state;
}

model::Json model::Coder<nwk::State>::encode(nwk::State value) {
    return Json(nwk::rawValue(value));
}
