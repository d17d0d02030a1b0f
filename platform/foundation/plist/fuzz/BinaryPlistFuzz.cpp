// libFuzzer entry for the binary property-list reader, which reads every XPC frame any local user
// sends to the root daemon. Whatever it accepts must write, and the written form must read back
// to a value that writes the same bytes again (compared as bytes, so that a NaN read is no
// finding); anything but a PlistError escaping is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/foundation/plist/BinaryPropertyList.h"

using platform::foundation::PlistError;
using platform::foundation::PlistValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlistValue first;
    try {
        first = platform::foundation::parseBinaryPropertyList(std::span(data, size));
    } catch (const PlistError&) {
        return 0;  // refusing the bytes is a fine outcome
    }
    std::vector<std::uint8_t> written;
    try {
        written = platform::foundation::writeBinaryPropertyList(first);
    } catch (const PlistError&) {
        // A value read must be writable again.
        std::abort();
    }
    const PlistValue second = platform::foundation::parseBinaryPropertyList(written);
    if (platform::foundation::writeBinaryPropertyList(second) != written) std::abort();
    return 0;
}
