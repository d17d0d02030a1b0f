#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/plist/PropertyList.h"

namespace platform::foundation {

// Our own reader and writer of "bplist00": it is the XPC wire format, so it has to be strict about
// bounds, nesting and expansion of shared objects, keep unsigned values above INT64_MAX and keep
// dates as doubles. Both throw PlistError.
PlistValue parseBinaryPropertyList(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> writeBinaryPropertyList(const PlistValue& value);

}  // namespace platform::foundation
