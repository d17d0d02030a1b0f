/*
 * Closes the descriptor held, if any, before taking the next.
 */
#include "platform/xpc/UniqueFd.h"

#include <unistd.h>

namespace platform::xpc {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace platform::xpc
