#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/plist/PropertyList.h"

namespace settings::testing {

// A temporary folder holding the defaults and managed preferences of one test; the overrides
// point into it while it lives.
class SettingsFolder {
  public:
    SettingsFolder();
    ~SettingsFolder();
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path preferences() const { return root_ / "Preferences"; }
    std::filesystem::path managed() const { return root_ / "Managed"; }

    // Writes "<folder>/<domain>.plist".
    void writeDomain(const std::filesystem::path& folder, const std::string& domain,
                     const platform::foundation::PlistDictionary& values) const;
    // A managed file of the domain that forces this settings dictionary.
    void forceSettings(const std::string& domain,
                       const platform::foundation::PlistDictionary& settings) const;

  private:
    std::filesystem::path root_;
};

}  // namespace settings::testing
