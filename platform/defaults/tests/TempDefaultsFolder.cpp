/*
 * Creates a uniquely named folder and publishes its three subfolder paths through environment
 * variables, which the destructor unsets before deleting the tree. The subfolders themselves are
 * not created here.
 */
#include "platform/defaults/tests/TempDefaultsFolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace platform::defaults::testing {

TempDefaultsFolder::TempDefaultsFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bm-defaults-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    ::setenv("BM_PREFERENCES_DIR", preferences().c_str(), 1);
    ::setenv("BM_MANAGED_PREFERENCES_DIR", managed().c_str(), 1);
    ::setenv("BM_GROUP_CONTAINERS_DIR", containers().c_str(), 1);
}

TempDefaultsFolder::~TempDefaultsFolder() {
    ::unsetenv("BM_PREFERENCES_DIR");
    ::unsetenv("BM_MANAGED_PREFERENCES_DIR");
    ::unsetenv("BM_GROUP_CONTAINERS_DIR");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

}  // namespace platform::defaults::testing
