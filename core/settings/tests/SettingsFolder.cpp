/*
 * Creates a uniquely named temporary folder and points three process-wide environment variables
 * into it until the object is destroyed. The destructor unsets the variables rather than restoring
 * earlier values, so two of these objects must not overlap in time.
 */
#include "core/settings/tests/SettingsFolder.h"

#include <stdlib.h>

#include <stdexcept>

namespace settings::testing {

using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;

SettingsFolder::SettingsFolder() {
    // mkdtemp overwrites the six X characters in place, so it needs a mutable buffer; afterwards
    // the same string holds the real folder name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "bm-settings-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    ::setenv("BM_PREFERENCES_DIR", preferences().c_str(), 1);
    ::setenv("BM_MANAGED_PREFERENCES_DIR", managed().c_str(), 1);
    ::setenv("BM_GROUP_CONTAINERS_DIR", (root_ / "Group Containers").c_str(), 1);
}

SettingsFolder::~SettingsFolder() {
    ::unsetenv("BM_PREFERENCES_DIR");
    ::unsetenv("BM_MANAGED_PREFERENCES_DIR");
    ::unsetenv("BM_GROUP_CONTAINERS_DIR");
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void SettingsFolder::writeDomain(const std::filesystem::path& folder, const std::string& domain,
                                 const PlistDictionary& values) const {
    std::filesystem::create_directories(folder);
    // The suffix is joined as text, so dots in the domain survive: "a.b" becomes "a.b.plist".
    PlistValue(values).writeFile(folder / (domain + ".plist"),
                                 platform::foundation::PlistFormat::xml);
}

void SettingsFolder::forceSettings(const std::string& domain,
                                   const PlistDictionary& settings) const {
    writeDomain(managed(), domain,
                PlistDictionary{{"com.apple.configuration.managed", PlistValue(settings)}});
}

}  // namespace settings::testing
