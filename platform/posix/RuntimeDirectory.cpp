/*
 * Works out where the per-user runtime folder is and, for the fallback under /tmp, makes it and
 * checks that it is private. runtimeDirectoryLocation only computes the path;
 * privateRuntimeDirectory takes that path and runs ensurePrivateDirectory on it when the XDG value
 * cannot be used. The overloads without parameters supply the environment, /tmp and the real uid.
 */
#include "platform/posix/RuntimeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::posix {

void ensurePrivateDirectory(const std::filesystem::path& dir, uid_t uid) {
    // An existing entry is no failure here: the checks below decide whether it will do. They run
    // on a fresh folder too.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw RuntimeDirectoryError("cannot create " + dir.native() + ": " + std::strerror(errno));
    }
    // lstat looks at the entry itself. With stat, a link to some private folder of the same user
    // would pass every check below.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        throw RuntimeDirectoryError("cannot inspect " + dir.native() + ": " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) throw RuntimeDirectoryError(dir.native() + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) throw RuntimeDirectoryError(dir.native() + " is not a directory");
    if (st.st_uid != uid) {
        throw RuntimeDirectoryError(dir.native() + " belongs to another user (uid " +
                                    std::to_string(st.st_uid) + ")");
    }
    // Someone else could have planted files in it already: refuse rather than repair.
    if ((st.st_mode & 077) != 0) {
        // Room for four octal digits and the terminator: 0755 & 077 is 055, so that folder is
        // refused with "0755" in the message.
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw RuntimeDirectoryError(dir.native() + " is open to other users (mode " + octal + ")");
    }
}

namespace {

bool usable(const std::optional<std::string>& xdgRuntimeDir) {
    // A relative value is no runtime folder (the XDG base directory rules say to ignore it);
    // honouring it would put sockets wherever the program happened to start.
    return xdgRuntimeDir && !xdgRuntimeDir->empty() && xdgRuntimeDir->front() == '/';
}

std::optional<std::string> xdgRuntimeDirFromEnvironment() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because a later change to the environment may invalidate getenv's pointer.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::filesystem::path runtimeDirectoryLocation(const std::optional<std::string>& xdgRuntimeDir,
                                               const std::filesystem::path& tmpRoot, uid_t uid) {
    if (usable(xdgRuntimeDir)) return std::filesystem::path(*xdgRuntimeDir) / "brindlemesh";
    // The uid keeps users apart in the shared folder: uid 1000 gets brindlemesh-1000.
    return tmpRoot / ("brindlemesh-" + std::to_string(uid));
}

std::filesystem::path runtimeDirectoryLocation() {
    return runtimeDirectoryLocation(xdgRuntimeDirFromEnvironment(), "/tmp", ::getuid());
}

std::filesystem::path privateRuntimeDirectory(const std::optional<std::string>& xdgRuntimeDir,
                                              const std::filesystem::path& tmpRoot, uid_t uid) {
    const std::filesystem::path location = runtimeDirectoryLocation(xdgRuntimeDir, tmpRoot, uid);
    // The session manager made $XDG_RUNTIME_DIR private; /tmp is everyone's.
    if (!usable(xdgRuntimeDir)) ensurePrivateDirectory(location, uid);
    return location;
}

std::filesystem::path privateRuntimeDirectory() {
    return privateRuntimeDirectory(xdgRuntimeDirFromEnvironment(), "/tmp", ::getuid());
}

}  // namespace platform::posix
