#pragma once

#include <optional>
#include <string>
#include <string_view>

// Facts about where the product keeps shared files.
class FileHelper {
  public:
    static constexpr std::string_view appGroupIDKey = "brindlemesh.nwk.macos.app_group_id";

    // The app group's identifier from the running bundle's Info.plist; none when the key is
    // missing or not a string. Read afresh on every use.
    static std::optional<std::string> appGroupID();
};
