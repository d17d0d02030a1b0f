/*
 * Implements the shared test helpers on the standard streams, a polling loop and mkdtemp. The
 * per-binary scratch folder is a TemporaryDirectory kept on the heap and deleted by an exit
 * handler.
 */
#include "tests/support/TestSupport.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bmtest {

// Reads in binary, so bytes arrive unchanged; a file that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asks once more, so a condition met during the last sleep still counts and a zero timeout
    // still gets one check.
    return condition();
}

std::size_t countOf(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    std::size_t n = 0;
    // Moving on by one finds overlaps: "aa" is in "aaa" at 0 and 1, giving 2.
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards `pattern` is the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // Taking the error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

const std::filesystem::path& binaryScratch(std::string_view prefix) {
    // Never destroyed before exit's clean-up; one per binary, whatever prefix later calls pass.
    static const TemporaryDirectory* folder = [&] {
        auto* made = new TemporaryDirectory(prefix);
        ::setenv("BM_PREFERENCES_DIR", (made->path() / "prefs").c_str(), 1);
        ::setenv("BM_TMPDIR", (made->path() / "tmp").c_str(), 1);
        std::atexit([] { delete folder; });
        return made;
    }();
    return folder->path();
}

}  // namespace bmtest
