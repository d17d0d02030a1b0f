#include "StatusWidgets/tests/StoreFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace statuswidgets::testing {

StoreFolder::StoreFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bm-widgetstore-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    std::filesystem::create_directories(container());
    ::setenv("BM_PREFERENCES_DIR", (root_ / "Preferences").c_str(), 1);
    ::setenv("BM_MANAGED_PREFERENCES_DIR", (root_ / "Managed").c_str(), 1);
    ::setenv("BM_WIDGET_HOST_SOCKET", (root_ / "no-host").c_str(), 1);
}

StoreFolder::~StoreFolder() {
    ::unsetenv("BM_PREFERENCES_DIR");
    ::unsetenv("BM_MANAGED_PREFERENCES_DIR");
    ::unsetenv("BM_WIDGET_HOST_SOCKET");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void StoreFolder::writeStatus(const std::string& text) const {
    std::ofstream(statusFile(), std::ios::binary) << text;
}

std::string StoreFolder::readStatus() const {
    std::ifstream in(statusFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace statuswidgets::testing
