#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::posix {

// The per-user runtime folder could not be used.
class RuntimeDirectoryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The one rule for the per-user runtime folder that sockets and temporary files live under:
// "$XDG_RUNTIME_DIR/brindlemesh" when XDG_RUNTIME_DIR is an absolute path (the session manager
// made that folder private), else "/tmp/brindlemesh-<uid>", created 0700 and refused when it is
// a symbolic link, not a folder, owned by another user or open to others. Nothing is created
// under $XDG_RUNTIME_DIR: callers make what they need below the returned folder.
// Throws RuntimeDirectoryError.
std::filesystem::path privateRuntimeDirectory();

// The same rule with its inputs given, for tests: xdgRuntimeDir is the variable's value
// (nothing when unset), tmpRoot stands for /tmp, uid for the user.
std::filesystem::path privateRuntimeDirectory(const std::optional<std::string>& xdgRuntimeDir,
                                              const std::filesystem::path& tmpRoot, uid_t uid);

// Where that folder is, without making or checking anything: for callers that only look (a
// path to name in a message, a socket to send a datagram to). Never throws.
std::filesystem::path runtimeDirectoryLocation();
std::filesystem::path runtimeDirectoryLocation(const std::optional<std::string>& xdgRuntimeDir,
                                               const std::filesystem::path& tmpRoot, uid_t uid);

// Makes dir (one level) with mode 0700 when missing and checks it as above: a real folder, owned
// by uid, open to nobody else. Throws RuntimeDirectoryError.
void ensurePrivateDirectory(const std::filesystem::path& dir, uid_t uid);

}  // namespace platform::posix
