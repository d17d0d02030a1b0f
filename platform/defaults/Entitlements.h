#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/foundation/plist/PropertyList.h"

namespace platform::defaults {

// What a program is entitled to, as its bundle carries it:
// - a bundle directory: the property list "entitlements.plist" in its resources
//   (X.appex/Contents/Resources/entitlements.plist);
// - a bare executable: the property list in its "__entitlements" ELF section (bm_embed_plist).
// A missing or unreadable list entitles to nothing.
class Entitlements {
  public:
    static constexpr std::string_view resourceName = "entitlements.plist";
    static constexpr std::string_view sectionName = "__entitlements";
    static constexpr std::string_view applicationGroupsKey =
        "com.apple.security.application-groups";

    // The running program's, read once.
    static const Entitlements& main();
    static Entitlements forBundle(const foundation::Bundle& bundle);
    explicit Entitlements(foundation::PlistDictionary values) : values_(std::move(values)) {}

    const foundation::PlistDictionary& values() const { return values_; }
    // The string entries of the application-groups array.
    std::vector<std::string> applicationGroups() const;
    bool allowsApplicationGroup(std::string_view group) const;

  private:
    foundation::PlistDictionary values_;
};

}  // namespace platform::defaults
