#pragma once

#include <filesystem>
#include <string>

namespace statuswidgets::testing {

// A temporary folder with the defaults overrides pointed into it and a container folder of its
// own; removed afterwards.
class StoreFolder {
  public:
    StoreFolder();
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path container() const { return root_ / "Group Containers" / "group"; }
    std::filesystem::path statusFile() const { return container() / "WidgetStatusData.json"; }

    void writeStatus(const std::string& text) const;
    std::string readStatus() const;

  private:
    std::filesystem::path root_;
};

}  // namespace statuswidgets::testing
