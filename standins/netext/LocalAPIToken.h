#pragma once

#include <string>
#include <string_view>

// The LocalAPI's password for the user "self": 32 bytes from the system's random source, as
// lower-case hexadecimal. A secret: never logged, never stored, never in an error text.
std::string makeLocalAPIToken();

// True when an "Authorization" value is basic authentication of "self" with `token`. The
// password is compared in constant time.
bool authorizationMatches(std::string_view authorization, std::string_view token);
