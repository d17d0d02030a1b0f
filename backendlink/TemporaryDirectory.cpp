/*
 * Works out a per-program path from the environment alone, without touching the file system.
 */
#include "backendlink/TemporaryDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/bundle/Bundle.h"

namespace {

// The bundle identifier, or the executable's file name when that is missing or empty.
std::string programIdentity() {
    if (auto id = platform::foundation::Bundle::main().bundleIdentifier(); id && !id->empty()) {
        return *id;
    }
    const auto& executable = platform::foundation::Bundle::main().executablePath();
    if (executable) return executable->filename().string();
    return "unknown";
}

}  // namespace

std::filesystem::path temporaryDirectory() {
    // An empty variable counts as unset, here and below. The override is used as it stands,
    // without programIdentity() appended.
    if (const char* override = std::getenv("BM_TMPDIR"); override && *override) {
        return std::filesystem::path(override);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::filesystem::path(runtime) / "brindlemesh" / "tmp" / programIdentity();
    }
    return std::filesystem::path("/tmp") / ("brindlemesh-" + std::to_string(::getuid())) / "tmp" /
           programIdentity();
}
