/*
 * Works out where a service's socket lives, from the connection options, the environment and the
 * service name. serviceSocketPath only looks: it creates nothing and checks ownership just for the
 * /tmp fallback. prepareServiceSocketPath creates or restricts the directories first. Both go
 * through checkName, locate and socketPathIn, so under the same settings they arrive at the same
 * path. Problems found here are thrown as ServicePathError.
 */
#include "platform/xpc/detail/ServicePath.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/posix/RuntimeDirectory.h"

namespace platform::xpc {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one look the same to callers, so setting a variable to nothing
// selects the default.
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path tmpFallbackRoot() {
    return fs::path("/tmp") / ("brindlemesh-" + std::to_string(::getuid()));
}

struct Location {
    fs::path directory;
    // Set when the directory is the shared /tmp fallback, whose owner must be checked.
    bool tmpFallback = false;
};

// A privileged lookup considers BM_XPC_DIR alone and never a per-user setting. Otherwise
// BM_XPC_USER_DIR wins over the runtime folder, and a directory named by either variable is never
// marked as the fallback.
Location locate(ConnectionOptions options) {
    if (hasOption(options, ConnectionOptions::privileged)) {
        std::string dir = envValue("BM_XPC_DIR");
        return {dir.empty() ? fs::path("/run/brindlemesh/xpc") : fs::path(dir)};
    }
    if (std::string dir = envValue("BM_XPC_USER_DIR"); !dir.empty()) return {fs::path(dir)};
    // The per-user runtime folder, by the one rule every program follows.
    const fs::path runtime = posix::runtimeDirectoryLocation();
    return {runtime / "xpc", runtime == tmpFallbackRoot()};
}

// The name must be exactly one path component, or it could lead out of the service directory. A
// zero byte is refused because system calls stop there: "a", zero, "b" would end up as the socket
// "a".
void checkName(std::string_view name) {
    if (name.empty()) throw ServicePathError("empty service name");
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        throw ServicePathError("service name \"" + std::string(name) + "\" cannot name a socket");
    }
}

fs::path socketPathIn(const fs::path& dir, std::string_view name) {
    fs::path path = dir / std::string(name);
    // Equality is refused too, to leave room for the terminating zero: with the 108-byte sun_path
    // of Linux, a path of 107 bytes fits and one of 108 does not.
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) {
        throw ServicePathError("socket path " + path.native() +
                               " is too long for a socket address");
    }
    return path;
}

// An existing directory must be a real one and belong to this user.
void checkOwnedDirectory(const fs::path& dir, uid_t owner) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails the directory test below even if it
    // points to a directory.
    if (::lstat(dir.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) throw ServicePathError(dir.native() + " is not a directory");
    if (st.st_uid != owner) {
        throw ServicePathError(dir.native() + " belongs to another user (uid " +
                               std::to_string(st.st_uid) + ")");
    }
}

// Creates missing parents first: with only /run present, /run/brindlemesh/xpc takes two mkdir
// calls. Directories that already exist keep their owner and mode, and links to directories are
// accepted, unlike in ensurePrivateDirectory.
void makeDirectories(const fs::path& dir, mode_t mode) {
    if (dir.empty()) return;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw ServicePathError(dir.native() + " is not a directory");
        return;
    }
    // The root is its own parent, so the comparison ends the recursion there.
    if (dir.has_parent_path() && dir.parent_path() != dir) makeDirectories(dir.parent_path(), mode);
    // Another process may create the directory between the stat above and this call; EEXIST
    // therefore counts as success.
    if (::mkdir(dir.c_str(), mode) == 0) {
        // mkdir honours the umask; the mode is what others rely on.
        ::chmod(dir.c_str(), mode);
    } else if (errno != EEXIST) {
        throw ServicePathError("cannot create " + dir.native() + ": " + std::strerror(errno));
    }
}

}  // namespace

fs::path serviceDirectory(ConnectionOptions options) {
    return locate(options).directory;
}

fs::path serviceSocketPath(std::string_view serviceName, ConnectionOptions options) {
    checkName(serviceName);
    Location loc = locate(options);
    if (loc.tmpFallback) {
        checkOwnedDirectory(tmpFallbackRoot(), ::getuid());
        checkOwnedDirectory(loc.directory, ::getuid());
    }
    return socketPathIn(loc.directory, serviceName);
}

fs::path prepareServiceSocketPath(std::string_view serviceName, ConnectionOptions options) {
    checkName(serviceName);
    Location loc = locate(options);
    if (hasOption(options, ConnectionOptions::privileged)) {
        // Mode 0755 lets processes of other users pass through to the socket, while only the owner
        // can add or remove entries.
        makeDirectories(loc.directory, 0755);
    } else if (loc.tmpFallback) {
        try {
            // The fallback root has to be established before the directory inside it. Its error is
            // translated so that callers meet the same exception type as for other path problems.
            posix::privateRuntimeDirectory();
        } catch (const posix::RuntimeDirectoryError& error) {
            throw ServicePathError(error.what());
        }
        ensurePrivateDirectory(loc.directory, ::getuid());
    } else {
        // Only the parents are made here; the last directory goes to ensurePrivateDirectory, which
        // also checks the owner and mode of one that already exists.
        makeDirectories(loc.directory.parent_path(), 0700);
        ensurePrivateDirectory(loc.directory, ::getuid());
    }
    return socketPathIn(loc.directory, serviceName);
}

// Creates first and inspects afterwards, so a new directory and an existing one pass the same
// tests. The mode is corrected only after type and owner have been confirmed.
void ensurePrivateDirectory(const fs::path& dir, uid_t owner) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw ServicePathError("cannot create " + dir.native() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        throw ServicePathError("cannot inspect " + dir.native() + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) throw ServicePathError(dir.native() + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) throw ServicePathError(dir.native() + " is not a directory");
    if (st.st_uid != owner) {
        throw ServicePathError(dir.native() + " belongs to another user (uid " +
                               std::to_string(st.st_uid) + ")");
    }
    // The mask includes the set-ID and sticky bits, so 0750 and 01700 are both reset to 0700; a
    // directory that already has exactly 0700 needs no call.
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        throw ServicePathError("cannot restrict " + dir.native() + ": " + std::strerror(errno));
    }
}

}  // namespace platform::xpc
