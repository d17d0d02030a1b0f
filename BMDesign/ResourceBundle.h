#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/foundation/bundle/Bundle.h"

namespace BMDesign {

// The folder of the package's resources (its colour assets), shipped inside each program bundle
// that links the package.
inline constexpr const char* kResourceBundleName = "BMDesign_BMDesign.bundle";

// Where to look for the resource bundle, in order: the main bundle's resources, the resources of
// the bundle that holds the package's code, the main bundle's own folder. A bundle without a
// resource folder adds nothing.
std::vector<std::filesystem::path> resourceBundleCandidates(
    const platform::foundation::Bundle& main, const platform::foundation::Bundle& code);

// The first candidate with the resource bundle inside, opened; nullopt when there is none.
std::optional<platform::foundation::Bundle> openResourceBundle(
    const std::vector<std::filesystem::path>& candidates);

// The package's resource bundle, located once per process. Without it the process ends with
// "unable to find bundle named BMDesign_BMDesign".
const platform::foundation::Bundle& resourceBundle();

}  // namespace BMDesign
