#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backendlink/testing/LocalAPITestSupport.h"
#include "platform/foundation/filemanager/TemporaryDirectory.h"
#include "platform/oslog/LogCapture.h"
#include "tests/support/TestSupport.h"

namespace sharefilestest {

namespace fs = std::filesystem;

// Where this test binary keeps its files; the extension's temporary directory is inside it.
inline const fs::path& scratch() {
    static bmtest::TemporaryDirectory dir{"bm-share-files"};
    return dir.path();
}

inline const fs::path& shareTmp() {
    static const fs::path tmp = [] {
        ::setenv("BM_TMPDIR", (scratch() / "tmp").c_str(), 1);
        ::setenv("BM_PREFERENCES_DIR", (scratch() / "prefs").c_str(), 1);
        return scratch() / "tmp";
    }();
    return tmp;
}

// Empties the temporary directory, so that a test sees only the files it made.
inline void clearShareTmp() {
    fs::remove_all(shareTmp());
}

// The names in the temporary directory, sorted.
inline std::vector<std::string> shareTmpNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(shareTmp(), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Messages of one category ("Skiff", "General") and level, in order.
inline std::vector<std::string> lines(const platform::oslog::LogCapture& capture,
                                      const std::string& category,
                                      platform::oslog::OSLogType type) {
    std::vector<std::string> out;
    for (const auto& entry : capture.entries()) {
        if (entry.category == category && entry.type == type) out.push_back(entry.message);
    }
    return out;
}

using backendlinktest::runWithMain;

}  // namespace sharefilestest
