/*
 * Builds a list of places to look, opens the first that holds the resource bundle, and keeps the
 * result in a function-local static for the life of the process. The first two functions work only
 * on their arguments; resourceBundle() alone supplies the process's real bundles.
 */
#include "BMDesign/ResourceBundle.h"

#include "BMDesign/BundleDcs.h"
#include "BMDesign/FatalError.h"

namespace BMDesign {

namespace fs = std::filesystem;
using FoundationBundle = platform::foundation::Bundle;

std::vector<fs::path> resourceBundleCandidates(const FoundationBundle& main,
                                               const FoundationBundle& code) {
    std::vector<fs::path> candidates;
    if (!main.resourcePath().empty()) candidates.push_back(main.resourcePath());
    if (!code.resourcePath().empty()) candidates.push_back(code.resourcePath());
    // Added without an empty check, so the list always has at least one entry and at most three.
    candidates.push_back(main.bundlePath());
    return candidates;
}

std::optional<FoundationBundle> openResourceBundle(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        if (auto bundle = FoundationBundle::withPath(candidate / kResourceBundleName))
            return bundle;
    }
    return std::nullopt;
}

const FoundationBundle& resourceBundle() {
    // C++ initialises a local static once even when threads race here, so the search is not
    // repeated.
    static const FoundationBundle bundle = [] {
        auto found =
            openResourceBundle(resourceBundleCandidates(FoundationBundle::main(), Bundle::dcs()));
        // The dereference below relies on fatalError not returning.
        if (!found) fatalError("unable to find bundle named BMDesign_BMDesign");
        return std::move(*found);
    }();
    return bundle;
}

}  // namespace BMDesign
