#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/plist/PropertyList.h"

namespace platform::foundation {

// XML property lists through libplist. Both throw PlistError.
PlistValue parseXMLPropertyList(std::string_view text);
std::string writeXMLPropertyList(const PlistValue& value);

}  // namespace platform::foundation
