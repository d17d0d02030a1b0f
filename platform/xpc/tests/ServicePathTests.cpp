/*
 * Checks how a service name and a connection option become a socket path, and which folders are
 * created, tightened or refused on the way. ScopedEnv steers the lookup through environment
 * variables, TempDir supplies the folders, and modeOf reads back the permissions left on disk.
 * Where a test uses both helpers, the ScopedEnv objects come after the TempDir, so the variables
 * are restored before the folder they point into is removed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/xpc/detail/ServicePath.h"

namespace {

using namespace platform::xpc;
namespace fs = std::filesystem;
using xpctest::TempDir;

// Sets a variable for one scope. These tests run while no connection is alive.
class ScopedEnv {
  public:
    // Only the pointer to the name is kept, so the name must outlive this object; the tests pass
    // string literals.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before setenv or unsetenv runs, because either may invalidate
        // the pointer that getenv returned.
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty old_ means the variable was not set at all, which is restored as unset and not
        // as an empty string.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link would be reported as itself and not as its
    // target.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits: 040755
    // becomes 0755.
    return st.st_mode & 07777;
}

TEST(ServicePath, EachKindOfServiceHasItsDirectory) {
    TempDir dir;
    {
        ScopedEnv system("BM_XPC_DIR", (dir.path() / "sys").native());
        ScopedEnv user("BM_XPC_USER_DIR", (dir.path() / "usr").native());
        EXPECT_EQ(serviceSocketPath("a.b.c", ConnectionOptions::privileged),
                  dir.path() / "sys/a.b.c");
        EXPECT_EQ(serviceSocketPath("a.b.c", ConnectionOptions::none), dir.path() / "usr/a.b.c");
    }
    {
        ScopedEnv system("BM_XPC_DIR", std::nullopt);
        ScopedEnv user("BM_XPC_USER_DIR", std::nullopt);
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().native());
        EXPECT_EQ(serviceDirectory(ConnectionOptions::privileged), "/run/brindlemesh/xpc");
        EXPECT_EQ(serviceDirectory(ConnectionOptions::none), dir.path() / "brindlemesh/xpc");
    }
    // Without a usable runtime folder (none, or a relative path), the private one under /tmp.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("run/user/0")}) {
        ScopedEnv user("BM_XPC_USER_DIR", std::nullopt);
        ScopedEnv runtime("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(serviceDirectory(ConnectionOptions::none),
                  fs::path("/tmp/brindlemesh-" + std::to_string(::getuid())) / "xpc");
    }
}

TEST(ServicePath, NamesThatCannotBeSocketsAreRefused) {
    const std::string tooLong(200, 'x');
    // The explicit length 3 keeps the embedded null byte; without it the string would end after
    // "a" and be a valid name.
    for (std::string name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                             std::string("../up"), std::string("a\0b", 3), tooLong}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(serviceSocketPath(name, ConnectionOptions::none), ServicePathError);
        EXPECT_THROW(prepareServiceSocketPath(name, ConnectionOptions::privileged),
                     ServicePathError);
    }
}

TEST(ServicePath, ListenersCreateTheirDirectoriesWithTheRightModes) {
    TempDir dir;
    ScopedEnv system("BM_XPC_DIR", (dir.path() / "run/xpc").native());
    ScopedEnv user("BM_XPC_USER_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "rt").native());
    // The runtime folder itself exists beforehand, as it would on a real system; only the two
    // levels below it are left to be created.
    fs::create_directory(dir.path() / "rt");

    EXPECT_EQ(prepareServiceSocketPath("sys.svc", ConnectionOptions::privileged),
              dir.path() / "run/xpc/sys.svc");
    // The system directory stays readable and searchable for other users, while both per-user
    // levels below are closed to everyone but the owner.
    EXPECT_EQ(modeOf(dir.path() / "run/xpc"), 0755u);
    EXPECT_EQ(prepareServiceSocketPath("usr.svc", ConnectionOptions::none),
              dir.path() / "rt/brindlemesh/xpc/usr.svc");
    EXPECT_EQ(modeOf(dir.path() / "rt/brindlemesh"), 0700u);
    EXPECT_EQ(modeOf(dir.path() / "rt/brindlemesh/xpc"), 0700u);
}

TEST(ServicePath, PrivateDirectoriesMustBeOwnRealDirectories) {
    TempDir dir;
    const fs::path fresh = dir.path() / "fresh";
    ensurePrivateDirectory(fresh, ::getuid());
    EXPECT_EQ(modeOf(fresh), 0700u);

    const fs::path loose = dir.path() / "loose";
    fs::create_directory(loose);
    ::chmod(loose.c_str(), 0777);
    // A folder of our own that is too open is narrowed from 0777 to 0700, not refused.
    ensurePrivateDirectory(loose, ::getuid());
    EXPECT_EQ(modeOf(loose), 0700u);

    const fs::path link = dir.path() / "link";
    // The link points to a folder that passed above, so the refusal can only come from the link.
    fs::create_directory_symlink(fresh, link);
    EXPECT_THROW(ensurePrivateDirectory(link, ::getuid()), ServicePathError);

    const fs::path file = dir.path() / "file";
    { std::ofstream(file) << "x"; }
    EXPECT_THROW(ensurePrivateDirectory(file, ::getuid()), ServicePathError);

    // Someone else's folder in a shared place could hold a socket that impersonates a service.
    EXPECT_THROW(ensurePrivateDirectory(fresh, ::getuid() + 1), ServicePathError);
}

}  // namespace
