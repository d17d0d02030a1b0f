#include "core/model/nwk/State.h"

#include <string>

#include "core/model/Coding.h"

nwk::State model::Coder<nwk::State>::decode(const Json& value, CodingPath& path) {
    const std::int64_t number = Coder<std::int64_t>::decode(value, path);
    const auto state = nwk::stateFromRawValue(number);
    if (!state) {
        throw DecodingError(DecodingError::Kind::valueNotAcceptable, path,
                            std::to_string(number) + " is not a backend state (0 to 6)");
    }
    return *state;
}

model::Json model::Coder<nwk::State>::encode(nwk::State value) {
    return Json(nwk::rawValue(value));
}
