/*
 * Reads whole files up to a size limit and replaces files so that readers see either the old or
 * the new content. Reading reports failure in a ReadResult, while writing throws std::system_error
 * naming the target path. The atomic write fills a temporary file beside the target, sets owner
 * and mode, syncs it, renames it over the target and then syncs the folder; that order is what
 * makes the result durable.
 */
#include "platform/posix/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/posix/UniqueFd.h"

namespace platform::posix {

namespace {

// Read rather than set-and-restore with umask(), which would race with other threads; the
// umask of a process does not change under it, so once is enough.
mode_t currentUmask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("Umask:"))
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        // Used when no "Umask:" line is found; new files then get 0666 & ~022 = 0644.
        return static_cast<mode_t>(022);
    }();
    return mask;
}

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

}  // namespace

ReadResult ReadResult::success(std::string bytes) {
    ReadResult result;
    result.bytes_ = std::move(bytes);
    return result;
}

ReadResult ReadResult::failure(std::filesystem::path path, std::error_code error,
                               std::size_t limit) {
    ReadResult result;
    result.path_ = std::move(path);
    result.error_ = error;
    result.limit_ = limit;
    return result;
}

// Two codes get their own wording: the size error names the limit, and is_a_directory stands for
// anything that is not a regular file, such as a device or socket.
std::string ReadResult::reason() const {
    if (ok()) return {};
    if (error_ == std::errc::file_too_large)
        return "larger than " + std::to_string(limit_) + " bytes";
    if (error_ == std::errc::is_a_directory) return "not a regular file";
    return error_.message();
}

std::string ReadResult::message() const {
    if (ok()) return {};
    return "cannot read " + path_.string() + ": " + reason();
}

ReadResult readFile(const std::filesystem::path& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return ReadResult::failure(path, lastError());
    struct stat info {};
    // Asks the open descriptor, not the path, so the type and size belong to the file being read
    // even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return ReadResult::failure(path, lastError());
    if (!S_ISREG(info.st_mode))
        return ReadResult::failure(path, std::make_error_code(std::errc::is_a_directory));
    // Refuses an oversized file before reading any of it; a size equal to the limit is accepted.
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return ReadResult::failure(path, std::make_error_code(std::errc::file_too_large), limit);

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    // Reads to end of file and not just st_size bytes, since files such as those in /proc report
    // size 0 yet have content.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::failure(path, lastError());
        if (n == 0) break;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return ReadResult::failure(path, std::make_error_code(std::errc::file_too_large),
                                       limit);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadResult::success(std::move(bytes));
}

// write() may take fewer bytes than asked: if 6 of 10 are accepted, the next round starts at
// offset 6 with 4 left. The path serves only for the error text.
void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        written += static_cast<std::size_t>(n);
    }
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    writeAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
             path);
}

void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(int fd, const std::filesystem::path& temp)>& fill,
                         std::optional<mode_t> mode, std::optional<FileOwner> owner) {
    // A bare name such as "a.txt" has no parent, so the current folder is used.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    // The temporary file sits in the target's folder because rename() cannot cross file systems.
    // For "a.txt" the template is ".a.txt.XXXXXX", and mkostemp writes the chosen name back into
    // it.
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd) fail(errno, path);
    const std::filesystem::path temp(tmpl);

    try {
        // Without a given mode, the existing file's permission bits are kept; a new file gets 0666
        // less the umask. mkostemp itself creates the file for its owner alone.
        if (!mode) {
            struct stat existing {};
            mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                        : 0666 & ~currentUmask();
        }
        // The callback must leave the descriptor open, as the steps below still use it.
        fill(fd.get(), temp);
        if (owner) {
            // Only root may give a file away; anyone else simply owns the new file.
            [[maybe_unused]] const int ignored = ::fchown(fd.get(), owner->uid, owner->gid);
        }
        // After fchown, which may clear set-id bits.
        if (::fchmod(fd.get(), *mode) != 0) fail(errno, path);
        // Syncing before the rename keeps a crash from leaving the new name on incomplete data.
        if (::fsync(fd.get()) != 0) fail(errno, path);
        // Checked because some file systems report a failed write only at close.
        if (::close(fd.release()) != 0) fail(errno, path);
        if (::rename(tmpl.c_str(), path.c_str()) != 0) fail(errno, path);
    } catch (...) {
        fd.reset();
        ::unlink(tmpl.c_str());
        // Up to here a failure leaves the target as it was.
        throw;
    }

    // Without this the rename itself may be lost in a crash, leaving the old file. Some file
    // systems cannot sync a folder (EINVAL); the rename is then as durable as they make it.
    UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here throws although the new file is already in place, so an exception does not
    // prove that the old content remains.
    if (!folder || (::fsync(folder.get()) != 0 && errno != EINVAL)) fail(errno, path);
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<mode_t> mode) {
    writeFileAtomically(
        path, [&](int fd, const std::filesystem::path&) { writeAll(fd, bytes, path); }, mode);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode) {
    writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

}  // namespace platform::posix
