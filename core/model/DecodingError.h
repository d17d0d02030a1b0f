#pragma once

#include "platform/foundation/json/DecodingError.h"

namespace model {

// The model's four failures are the platform decoder's: member missing (keyNotFound), null where
// a value is required (valueNotFound), a value of the wrong JSON kind (typeMismatch), and a value
// that is not acceptable (dataCorrupted: malformed JSON, a number out of range, an enumeration
// value outside its list).
using DecodingError = platform::foundation::DecodingError;
using platform::foundation::pathText;

}  // namespace model
