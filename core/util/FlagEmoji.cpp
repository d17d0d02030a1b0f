#include "core/util/FlagEmoji.h"

#include <algorithm>
#include <cstdlib>

#include <unicode/utf8.h>

#include "platform/foundation/locale/Region.h"

namespace {

constexpr UChar32 regionalIndicatorOffset = 127397;  // 'A' + this = U+1F1E6

void appendScalar(std::string& out, UChar32 scalar) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, scalar, failed);
    if (failed) std::abort();
    out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

std::string flagEmoji(std::string_view regionCode) {
    const auto& regions = platform::foundation::isoRegions();
    if (std::find(regions.begin(), regions.end(), regionCode) == regions.end()) {
        return "\U0001F3F3\uFE0F";
    }
    // Region identifiers are ASCII, so every byte is one scalar and the result stays in range.
    std::string out;
    for (const unsigned char c : regionCode) {
        appendScalar(out, static_cast<UChar32>(c) + regionalIndicatorOffset);
    }
    return out;
}
