/*
 * Opens or creates a lock file and takes an exclusive flock on it. The constructor and both
 * factories go through lockFd, which returns a descriptor holding the lock, or an empty one. The
 * constructor turns an empty one into an exception, the factories into nullopt with any reason in
 * error. The lock lasts as long as the descriptor kept in the object.
 */
#include "platform/posix/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace platform::posix {

namespace {

UniqueFd lockFd(const std::filesystem::path& lockFile, mode_t mode, int operation,
                std::error_code& error) {
    error.clear();
    // Each call opens the file anew, and flock belongs to that open, so two locks conflict even
    // within one process.
    UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode));
    if (!fd) {
        error.assign(errno, std::generic_category());
        return {};
    }
    int rc;
    // A signal can interrupt the wait for the lock; ask again.
    do {
        rc = ::flock(fd.get(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // A busy lock asked for without waiting is no error: the caller sees no lock.
        if (errno != EWOULDBLOCK) error.assign(errno, std::generic_category());
        return {};
    }
    return fd;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, mode_t mode) {
    std::error_code error;
    fd_ = lockFd(lockFile, mode, LOCK_EX, error);
    if (!fd_) throw std::system_error(error, "cannot lock " + lockFile.string());
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile,
                                          std::error_code& error, mode_t mode) {
    UniqueFd fd = lockFd(lockFile, mode, LOCK_EX, error);
    if (!fd) return std::nullopt;
    return FileLock(std::move(fd));
}

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& lockFile,
                                             std::error_code& error, mode_t mode) {
    UniqueFd fd = lockFd(lockFile, mode, LOCK_EX | LOCK_NB, error);
    if (!fd) return std::nullopt;
    return FileLock(std::move(fd));
}

}  // namespace platform::posix
