/*
 * Asks ICU for its available regions one type at a time and keeps the joined codes in a list built
 * on the first call.
 */
#include "platform/foundation/locale/Region.h"

#include <unicode/uenum.h>
#include <unicode/uregion.h>

namespace platform::foundation {

namespace {

void appendRegions(URegionType type, std::vector<std::string>& out) {
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* regions = uregion_getAvailable(type, &status);
    if (U_FAILURE(status) || regions == nullptr) return;
    for (;;) {
        int32_t length = 0;
        const char* code = uenum_next(regions, &length, &status);
        // A null code marks the end of the enumeration. Codes gathered before an error stay in the
        // list.
        if (U_FAILURE(status) || code == nullptr) break;
        // Copied, since ICU owns the text and may reuse it on the next step.
        out.emplace_back(code, static_cast<std::size_t>(length));
    }
    uenum_close(regions);
}

std::vector<std::string> collectRegions() {
    std::vector<std::string> out;
    for (const URegionType type : {URGN_WORLD, URGN_CONTINENT, URGN_SUBCONTINENT, URGN_TERRITORY}) {
        appendRegions(type, out);
    }
    return out;
}

}  // namespace

const std::vector<std::string>& isoRegions() {
    // Never destroyed: callers may run during exit.
    static const auto* regions = new std::vector<std::string>(collectRegions());
    return *regions;
}

}  // namespace platform::foundation
