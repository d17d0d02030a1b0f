/*
 * Gives each test its own on-disk store. The container folder is created up front, while the three
 * variables name paths under the same temporary root that are not created here.
 */
#include "StatusWidgets/tests/StoreFolder.h"

#include <stdlib.h>

namespace statuswidgets::testing {

StoreFolder::StoreFolder() {
    std::filesystem::create_directories(container());
    ::setenv("BM_PREFERENCES_DIR", (root() / "Preferences").c_str(), 1);
    ::setenv("BM_MANAGED_PREFERENCES_DIR", (root() / "Managed").c_str(), 1);
    ::setenv("BM_WIDGET_HOST_SOCKET", (root() / "no-host").c_str(), 1);
}

// Runs before folder_ is destroyed, so the variables stop naming the folder first.
StoreFolder::~StoreFolder() {
    ::unsetenv("BM_PREFERENCES_DIR");
    ::unsetenv("BM_MANAGED_PREFERENCES_DIR");
    ::unsetenv("BM_WIDGET_HOST_SOCKET");
}

void StoreFolder::writeStatus(const std::string& text) const {
    bmtest::writeFile(statusFile(), text);
}

std::string StoreFolder::readStatus() const {
    return bmtest::readFile(statusFile());
}

}  // namespace statuswidgets::testing
