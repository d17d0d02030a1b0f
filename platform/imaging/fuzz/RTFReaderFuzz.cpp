// libFuzzer entry for the RTF reader, which reads rich text (and flat RTFD) that any program
// shared. Whatever comes out is text: valid UTF-8. Anything escaping is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/foundation/text/UTF16.h"
#include "platform/imaging/FlatRTFD.h"
#include "platform/imaging/RTFReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto text = platform::imaging::rtfPlainText(bytes)) {
        if (platform::foundation::validUTF8(*text) != *text) std::abort();
    }
    if (auto text = platform::imaging::rtfdPlainText(bytes)) {
        if (platform::foundation::validUTF8(*text) != *text) std::abort();
    }
    return 0;
}
