#pragma once

#include <string>

#include "platform/foundation/url/URL.h"

// The sheet's three help pages on the maker's web site. The site's address is a setting:
// BM_WEB_LINK_HOST (scheme and host, default "https://brindlemesh.example"). Each URL is made
// on first use and kept for the life of the process.
namespace skifflinks {

inline constexpr const char* hostVariable = "BM_WEB_LINK_HOST";
inline constexpr const char* defaultHost = "https://brindlemesh.example";

// The setting's value without a trailing "/".
std::string host();

// The file-sending feature's documentation: <host>/docs/features/skiff
const platform::foundation::URL& skiffDocsURL();
// The support contact form: <host>/contact/support#support-form
const platform::foundation::URL& supportFormURL();
// The quick-start guide: <host>/docs/how-to/quickstart
const platform::foundation::URL& quickstartURL();

}  // namespace skifflinks
