#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::posix {

// What readFile found: the bytes, or why there are none.
class ReadResult {
  public:
    static ReadResult success(std::string bytes);
    static ReadResult failure(std::filesystem::path path, std::error_code error,
                              std::size_t limit = 0);

    bool ok() const { return bytes_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The bytes; only when ok().
    const std::string& operator*() const& { return *bytes_; }
    std::string&& operator*() && { return std::move(*bytes_); }
    const std::string* operator->() const { return &*bytes_; }
    // The bytes as an optional, for callers to whom the reason does not matter.
    std::optional<std::string> value() && { return std::move(bytes_); }

    // ENOENT (missing), EISDIR (a folder or other non-file), EACCES, EFBIG (over the limit), or
    // what read(2) said.
    std::error_code error() const { return error_; }
    bool missing() const { return error_ == std::errc::no_such_file_or_directory; }
    // Why, in words: "No such file or directory", "larger than 1024 bytes", …
    std::string reason() const;
    // "cannot read <path>: <reason>", for log lines and exceptions.
    std::string message() const;

  private:
    std::optional<std::string> bytes_;
    std::filesystem::path path_;
    std::error_code error_;
    std::size_t limit_ = 0;
};

// The whole regular file, refusing more than limit bytes, so that a hostile or runaway file
// cannot exhaust memory.
ReadResult readFile(const std::filesystem::path& path, std::size_t limit);

// Replaces the file so that readers see the old one or the whole new one, never a part, and so
// that the new one survives a crash: the bytes go to a temporary file beside path, are synced,
// the temporary file is renamed over path and the folder is synced. `mode` is the new file's
// permission bits; without one, the bits of the file being replaced stay, and a new file gets
// 0666 less the umask. Throws std::system_error, leaving the old file and no temporary file.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<mode_t> mode = std::nullopt);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

struct FileOwner {
    uid_t uid;
    gid_t gid;
};
// The same with the content written by `fill` to the temporary file's descriptor (`temp` names
// it, for messages), for content too big to hold at once. Whatever fill throws propagates,
// leaving the old file and no temporary file. With `owner`, the new file is given to it where
// the caller may (root rewriting someone else's file); where it may not, the caller owns it.
void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(int fd, const std::filesystem::path& temp)>& fill,
                         std::optional<mode_t> mode = std::nullopt,
                         std::optional<FileOwner> owner = std::nullopt);

// Writes all of bytes to fd, retrying short writes; throws std::system_error naming path.
void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path);
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

}  // namespace platform::posix
