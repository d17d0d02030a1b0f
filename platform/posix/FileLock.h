#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/posix/UniqueFd.h"

namespace platform::posix {

// An exclusive flock on a lock file, held from construction until the object goes (or
// unlock()), whichever way the scope is left. The lock file is created when missing and left in
// place: removing it would let two writers lock two different files of one name.
class FileLock {
  public:
    // Waits for the lock. Throws std::system_error when the lock file cannot be opened or locked.
    explicit FileLock(const std::filesystem::path& lockFile, mode_t mode = 0644);
    // The same without throwing: nothing, with the reason in error.
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile,
                                           std::error_code& error, mode_t mode = 0644);
    // Takes the lock only when nobody holds it: nothing (and no error) when someone does.
    static std::optional<FileLock> tryAcquire(const std::filesystem::path& lockFile,
                                              std::error_code& error, mode_t mode = 0644);

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;
    ~FileLock() = default;  // closing the descriptor releases the lock

    bool held() const { return fd_.valid(); }
    void unlock() { fd_.reset(); }

  private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace platform::posix
