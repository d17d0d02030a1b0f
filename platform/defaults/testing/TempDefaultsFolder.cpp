/*
 * Points the three folder overrides of the process into a temporary folder and writes domain files
 * there. The variables belong to the whole process, so two of these objects alive at once would
 * redirect each other.
 */
#include "platform/defaults/testing/TempDefaultsFolder.h"

#include <stdlib.h>

namespace platform::defaults::testing {

using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;

TempDefaultsFolder::TempDefaultsFolder() {
    ::setenv("BM_PREFERENCES_DIR", preferences().c_str(), 1);
    ::setenv("BM_MANAGED_PREFERENCES_DIR", managed().c_str(), 1);
    ::setenv("BM_GROUP_CONTAINERS_DIR", containers().c_str(), 1);
}

TempDefaultsFolder::~TempDefaultsFolder() {
    ::unsetenv("BM_PREFERENCES_DIR");
    ::unsetenv("BM_MANAGED_PREFERENCES_DIR");
    ::unsetenv("BM_GROUP_CONTAINERS_DIR");
}

void TempDefaultsFolder::writeDomain(const std::filesystem::path& folder, const std::string& domain,
                                     const PlistDictionary& values) const {
    // The constructor sets paths without creating folders, so the folder is made here on the first
    // write.
    std::filesystem::create_directories(folder);
    PlistValue(values).writeFile(folder / (domain + ".plist"),
                                 platform::foundation::PlistFormat::xml);
}

void TempDefaultsFolder::forceSettings(const std::string& domain,
                                       const PlistDictionary& settings) const {
    // The settings sit one level down: the domain gets a single forced key whose value is the
    // whole dictionary, so objectIsForced() is false for the names inside it.
    writeDomain(managed(), domain,
                PlistDictionary{{"com.apple.configuration.managed", PlistValue(settings)}});
}

}  // namespace platform::defaults::testing
