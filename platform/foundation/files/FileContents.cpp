/*
 * Writes a file by filling a temporary one beside it and renaming that into place, and reads a
 * whole file into a string. Writing reports failures as std::system_error and removes the
 * temporary file, whereas reading answers with nullopt.
 */
#include "platform/foundation/files/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace platform::foundation {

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
        return static_cast<mode_t>(022);
    }();
    return mask;
}

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<mode_t> mode) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    // The same directory means the same file system, which rename() needs. For /a/b.txt this is
    // /a/.b.txt.XXXXXX; mkostemp replaces the X's in place, so tmpl then holds the real name.
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, path);

    // Takes the error by value: errno is read before close() and unlink() can change it.
    auto failWith = [&](int error) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        fail(error, path);
    };
    if (!mode) {
        struct stat existing {};
        // An existing file keeps its permission bits. A new one gets 0666 without the umask bits,
        // so 022 gives 0644.
        mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                    : 0666 & ~currentUmask();
    }
    // Needed because mkostemp creates the file as 0600.
    if (::fchmod(fd, *mode) != 0) failWith(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushes the data before the rename, so the final name is not given to contents still waiting
    // to be written.
    if (::fsync(fd) != 0) failWith(errno);
    // failWith() would close the descriptor a second time, and its number might by then belong to
    // another thread's file.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tmpl.c_str());
        fail(error, path);
    }
    // Replaces the target in one step: others opening the path find the old file or the complete
    // new one. If path is a symlink, the link itself is replaced.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmpl.c_str());
        fail(error, path);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode) {
    writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mode);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        // Reads until end of file instead of trusting a size, so files that report size 0, as many
        // in /proc do, work too. An empty file gives an empty string, not nullopt.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace platform::foundation
