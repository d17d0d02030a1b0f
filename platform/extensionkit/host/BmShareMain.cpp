// bm-share, the share-sheet host: finds the share extension and runs its executable with the
// share request and the steps of the command line, in a window when a display is there.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* extensionName = "SkiffZoderOrivuvura";

// The extension's executable: BM_SHARE_EXTENSION names the .appex; otherwise the app bundle
// beside this program (the build tree) or in ../lib/brindlemesh (an installed prefix).
fs::path extensionExecutable() {
    std::vector<fs::path> appexes;
    if (const char* forced = std::getenv("BM_SHARE_EXTENSION"); forced && *forced) {
        appexes.emplace_back(forced);
    } else {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        const fs::path dir = self.parent_path();
        const fs::path inApp = fs::path("Brindlemesh.app") / "Contents" / "PlugIns" /
                               (std::string(extensionName) + ".appex");
        appexes.push_back(dir.parent_path() / inApp);
        appexes.push_back(dir.parent_path() / "lib" / "brindlemesh" / inApp);
        appexes.push_back(dir / inApp);
    }
    for (const auto& appex : appexes) {
        fs::path exe = appex / "Contents" / "MacOS" / extensionName;
        if (::access(exe.c_str(), X_OK) == 0) return exe;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path exe = extensionExecutable();
    if (exe.empty()) {
        std::cerr << "bm-share: cannot find the share extension " << extensionName
                  << ".appex (BM_SHARE_EXTENSION names it)\n";
        return 2;
    }
    std::vector<char*> args;
    std::string program = exe.string();
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    std::cerr << "bm-share: cannot run " << program << ": " << std::strerror(errno) << "\n";
    return 2;
}
