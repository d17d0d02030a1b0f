#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace platform::codesign {

// Read access to a file being signed or checked, through a descriptor so that every byte read
// comes from the same inode (a peer's /proc/PID/exe, say). Reads use pread: a borrowed
// descriptor's offset is left alone.
class CodeFile {
  public:
    // Opens path read-only. Throws CodeSignError.
    explicit CodeFile(const std::filesystem::path& path);
    // Borrows fd (not closed here). Throws CodeSignError when it is not a readable regular file.
    CodeFile(int fd, const std::filesystem::path& path);
    ~CodeFile();
    CodeFile(const CodeFile&) = delete;
    CodeFile& operator=(const CodeFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

    // Exactly `length` bytes from `offset`. Throws CodeSignError on a short or failed read.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) const;
    // SHA-256 of the first `length` bytes.
    std::vector<std::uint8_t> sha256(std::uint64_t length) const;

    static std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> bytes);

  private:
    void examine();

    int fd_ = -1;
    bool owned_ = false;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
};

}  // namespace platform::codesign
