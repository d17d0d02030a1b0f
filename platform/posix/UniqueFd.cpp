/*
 * Closes the descriptor held, if any, then takes over fd.
 */
#include "platform/posix/UniqueFd.h"

#include <unistd.h>

namespace platform::posix {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace platform::posix
