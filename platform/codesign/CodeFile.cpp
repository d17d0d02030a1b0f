/*
 * Reads and hashes a regular file through a single descriptor, either opened here or lent by the
 * caller. Both constructors go through examine(), which refuses other file types and records the
 * size once. The reading methods then loop over pread with explicit offsets until they have the
 * requested length, so they share no position and can be called in any order. Failed calls and
 * early ends of file become CodeSignError.
 */
#include "platform/codesign/CodeFile.h"

#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/OpenSsl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::codesign {

namespace {

// Reads errno, so it has to be called right after the failed system call.
std::string systemError(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

CodeFile::CodeFile(const std::filesystem::path& path) : path_(path) {
    // O_NONBLOCK: opening a FIFO put where a file is expected must not hang the checker; the
    // descriptor is refused below unless it is a regular file, for which the flag does nothing.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throw CodeSignError(systemError("cannot open", path));
    owned_ = true;
    try {
        examine();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

// owned_ stays false, so the descriptor remains the caller's to close, even when this throws. The
// path serves for messages and path(), not for opening.
CodeFile::CodeFile(int fd, const std::filesystem::path& path) : fd_(fd), path_(path) {
    if (fd < 0) throw CodeSignError("no descriptor for " + path.string());
    examine();
}

CodeFile::~CodeFile() {
    if (owned_) ::close(fd_);
}

void CodeFile::examine() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw CodeSignError(systemError("cannot examine", path_));
    if (!S_ISREG(st.st_mode)) throw CodeSignError(path_.string() + " is not a regular file");
    // A snapshot: if the file shrinks later, reads up to this size end in the "shorter than
    // expected" error.
    size_ = static_cast<std::uint64_t>(st.st_size);
}

std::vector<std::uint8_t> CodeFile::read(std::uint64_t offset, std::size_t length) const {
    std::vector<std::uint8_t> bytes(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CodeSignError(systemError("cannot read", path_));
        // Zero means end of file; without this check the loop would never finish.
        if (n == 0) throw CodeSignError(path_.string() + " is shorter than expected");
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::vector<std::uint8_t> CodeFile::sha256(std::uint64_t length) const {
    std::unique_ptr<EVP_MD_CTX, openssl::Deleter<EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw CodeSignError(openssl::describeFailure("cannot start a SHA-256 digest"));
    }
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t done = 0;
    while (done < length) {
        // Hashing in pieces of at most 1 MiB keeps memory use constant: a length of 2.5 MiB takes
        // two full pieces and a half one when no read falls short.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        const ssize_t n = ::pread(fd_, buffer.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CodeSignError(systemError("cannot read", path_));
        if (n == 0) throw CodeSignError(path_.string() + " is shorter than expected");
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
        done += static_cast<std::uint64_t>(n);
    }
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
    // The buffer has room for OpenSSL's largest digest and is cut to the 32 bytes SHA-256 yields,
    // so results compare equal to stored hashes of that size.
    digest.resize(size);
    return digest;
}

// Hashes bytes already in memory with one call, giving the same digest as the file overload does
// for equal contents.
std::vector<std::uint8_t> CodeFile::sha256(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw CodeSignError(openssl::describeFailure("SHA-256 failed"));
    }
    digest.resize(size);
    return digest;
}

}  // namespace platform::codesign
