/*
 * Chooses the program's temporary folder: the BM_TMPDIR override, or a per-program folder under
 * the runtime directory. Both public functions follow the same steps and must be kept in line, or
 * a reader and a writer would look in different places.
 */
#include "platform/foundation/filemanager/TemporaryDirectory.h"

#include <cstdlib>
#include <string>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/posix/RuntimeDirectory.h"

namespace platform::foundation {

namespace {

std::string programIdentity() {
    // An empty identifier would add no folder of its own, so it counts as missing.
    if (auto id = Bundle::main().bundleIdentifier(); id && !id->empty()) {
        return *id;
    }
    const auto& executable = Bundle::main().executablePath();
    if (executable) return executable->filename().string();
    return "unknown";
}

}  // namespace

std::filesystem::path temporaryDirectory() {
    if (const char* override = std::getenv("BM_TMPDIR"); override && *override) {
        return std::filesystem::path(override);
    }
    return platform::posix::runtimeDirectoryLocation() / "tmp" / programIdentity();
}

std::filesystem::path prepareTemporaryDirectory() {
    // The override is returned before the runtime directory is prepared.
    if (const char* override = std::getenv("BM_TMPDIR"); override && *override) {
        return std::filesystem::path(override);
    }
    return platform::posix::privateRuntimeDirectory() / "tmp" / programIdentity();
}

}  // namespace platform::foundation
