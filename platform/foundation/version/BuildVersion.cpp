/*
 * Hands callers the version text that the build sets through a macro.
 */
#include "platform/foundation/version/BuildVersion.h"

#ifndef BM_BUILD_VERSION
#error "BM_BUILD_VERSION must be set by the build"
#endif

namespace platform::foundation {

std::string_view buildVersion() {
    return BM_BUILD_VERSION;
}

}  // namespace platform::foundation
