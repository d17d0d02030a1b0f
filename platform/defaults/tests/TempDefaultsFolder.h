#pragma once

#include <filesystem>

namespace platform::defaults::testing {

// A fresh temporary folder for one test, with the defaults, managed-preferences and
// group-container overrides pointed into it; all put back and removed afterwards.
class TempDefaultsFolder {
  public:
    TempDefaultsFolder();
    ~TempDefaultsFolder();
    TempDefaultsFolder(const TempDefaultsFolder&) = delete;
    TempDefaultsFolder& operator=(const TempDefaultsFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path preferences() const { return root_ / "Preferences"; }
    std::filesystem::path managed() const { return root_ / "Managed"; }
    std::filesystem::path containers() const { return root_ / "Group Containers"; }

  private:
    std::filesystem::path root_;
};

}  // namespace platform::defaults::testing
