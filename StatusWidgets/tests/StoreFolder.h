#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace statuswidgets::testing {

// A temporary folder with the defaults overrides pointed into it and a container folder of its
// own; removed afterwards.
class StoreFolder {
  public:
    StoreFolder();
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path container() const { return root() / "Group Containers" / "group"; }
    std::filesystem::path statusFile() const { return container() / "WidgetStatusData.json"; }

    void writeStatus(const std::string& text) const;
    std::string readStatus() const;

  private:
    bmtest::TemporaryDirectory folder_{"bm-widgetstore"};
};

}  // namespace statuswidgets::testing
