#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Small helpers that many test binaries share: files, waiting for a condition, a temporary
// folder that cleans up after itself.
namespace bmtest {

std::string readFile(const std::filesystem::path& path);
// Replaces the file's contents; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& path, std::string_view contents);

// Polls the condition until it holds or the time is up; returns its last answer. The time-out
// is generous on purpose: it only bounds a test that would otherwise hang.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

// How often the needle stands in the text (overlapping matches count).
std::size_t countOf(std::string_view text, std::string_view needle);

// A fresh folder under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(std::string_view prefix = "bm-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// One folder for the whole test binary, made on first use and removed at exit, with the user
// defaults (BM_PREFERENCES_DIR) and the temporary folder (BM_TMPDIR) pointed into it, so that
// what the code under test stores never lands in the user's own places. Call it at namespace
// scope (`const auto& scratch = bmtest::binaryScratch("bm-…");`) so that it comes first.
const std::filesystem::path& binaryScratch(std::string_view prefix);

}  // namespace bmtest
