/*
 * Builds the help-page URLs from an environment setting or the default host. Each accessor keeps
 * its URL in a function-local static, so make(), and host() through it, is not run again for that
 * page, and a later change of the variable has no effect on a URL already made.
 */
#include "share/views/SkiffLinks.h"

#include <cstdlib>
#include <stdexcept>

namespace skifflinks {

namespace {

platform::foundation::URL make(const std::string& path) {
    auto url = platform::foundation::URL::fromString(host() + path);
    // A host setting that gives no URL falls back to the maker's own site.
    if (!url) url = platform::foundation::URL::fromString(std::string(defaultHost) + path);
    return *url;
}

}  // namespace

std::string host() {
    const char* value = std::getenv(hostVariable);
    // A variable that is set but empty counts as unset.
    std::string h = value && *value ? value : defaultHost;
    while (!h.empty() && h.back() == '/') h.pop_back();
    return h;
}

const platform::foundation::URL& skiffDocsURL() {
    static const platform::foundation::URL url = make("/docs/features/skiff");
    return url;
}

const platform::foundation::URL& supportFormURL() {
    static const platform::foundation::URL url = make("/contact/support#support-form");
    return url;
}

const platform::foundation::URL& quickstartURL() {
    static const platform::foundation::URL url = make("/docs/how-to/quickstart");
    return url;
}

}  // namespace skifflinks
