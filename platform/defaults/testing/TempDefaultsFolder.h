#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/plist/PropertyList.h"
#include "tests/support/TestSupport.h"

namespace platform::defaults::testing {

// A fresh temporary folder for one test, with the defaults, managed-preferences and
// group-container overrides pointed into it; all put back and removed afterwards.
class TempDefaultsFolder {
  public:
    TempDefaultsFolder();
    ~TempDefaultsFolder();
    TempDefaultsFolder(const TempDefaultsFolder&) = delete;
    TempDefaultsFolder& operator=(const TempDefaultsFolder&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path preferences() const { return root() / "Preferences"; }
    std::filesystem::path managed() const { return root() / "Managed"; }
    std::filesystem::path containers() const { return root() / "Group Containers"; }

    // Writes "<folder>/<domain>.plist".
    void writeDomain(const std::filesystem::path& folder, const std::string& domain,
                     const platform::foundation::PlistDictionary& values) const;
    // A managed file of the domain that forces this settings dictionary.
    void forceSettings(const std::string& domain,
                       const platform::foundation::PlistDictionary& settings) const;

  private:
    bmtest::TemporaryDirectory folder_{"bm-defaults"};
};

}  // namespace platform::defaults::testing
