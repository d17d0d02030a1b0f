#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "platform/xpc/ConnectionOptions.h"

namespace platform::xpc {

// A service name that cannot become a socket path, or a directory that is not safe to use.
class ServicePathError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The directory holding the sockets of services of that kind:
// privileged: $BM_XPC_DIR, else /run/brindlemesh/xpc;
// per-user: $BM_XPC_USER_DIR, else $XDG_RUNTIME_DIR/brindlemesh/xpc, else
// /tmp/brindlemesh-<uid>/xpc.
std::filesystem::path serviceDirectory(ConnectionOptions options);

// Where the socket of a service lives. Checks the name (no slashes, not "." or "..", short enough
// for a socket address) and, for the fallback under /tmp, that the per-user folder, when it
// exists, belongs to this user. Creates nothing. Throws ServicePathError.
std::filesystem::path serviceSocketPath(std::string_view serviceName, ConnectionOptions options);

// The same for a listener, which also creates the directories: the per-user ones 0700, the
// privileged one 0755 (its sockets are open to every user; the requirement check guards them).
std::filesystem::path prepareServiceSocketPath(std::string_view serviceName,
                                               ConnectionOptions options);

// Makes `dir` (its parent must exist) a directory of mode 0700 owned by `owner`; an existing one is
// accepted when it is a real directory owned by `owner`, and its mode is then tightened. Refuses a
// symbolic link or another user's directory. Throws ServicePathError.
void ensurePrivateDirectory(const std::filesystem::path& dir, uid_t owner);

}  // namespace platform::xpc
