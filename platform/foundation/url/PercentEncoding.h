#pragma once

#include <string>
#include <string_view>

namespace platform::foundation::detail {

// Which characters pass unencoded; everything else goes out as %XX (UTF-8 bytes, upper-case
// hex).
enum class URLPart {
    path,            // pchar and "/"
    pathNoColon,     // the same without ":" (first segment of a path without a leading "/")
    query,           // pchar, "/" and "?"
    queryItem,       // query without "&", "=", "+" and "#"
    fragment,        // pchar, "/" and "?"
    userOrPassword,  // unreserved and sub-delims
    host,            // unreserved and sub-delims
    anyURI,          // everything a URI may hold, "%" only before two hex digits
};

std::string percentEncode(std::string_view text, URLPart part);
// Decodes every valid %XX; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace platform::foundation::detail
