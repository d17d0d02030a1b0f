// libFuzzer entry for XML property lists: our nesting pre-scan, then libplist, then our
// conversion. Info.plist files, launchd descriptions and web shortcuts arrive in this form. A
// bad document is refused with a PlistError; a good one writes back to a document that reads
// as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/plist/PropertyList.h"
#include "platform/foundation/plist/XMLPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::foundation;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PlistValue value;
    try {
        value = parseXMLPropertyList(text);
    } catch (const PlistError&) {
        return 0;  // refusing the document is a fine outcome
    }
    std::string written;
    try {
        written = writeXMLPropertyList(value);
    } catch (const PlistError&) {
        return 0;  // a value libplist cannot write (for example a string that is not UTF-8)
    }
    if (!(parseXMLPropertyList(written) == value)) std::abort();
    return 0;
}
