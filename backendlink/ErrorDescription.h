#pragma once

#include <exception>
#include <string>

// An error as the client's log lines print it: our error enumerations by case name and payload
// (localAPIStatusError(status: 409, body: "…")), URL-loading errors in the platform's
// domain-and-code form, anything else by its what() text.
std::string describeError(const std::exception_ptr& error);

// A text as the platform's debug print quotes it in error descriptions: in double quotes, with
// quotes, backslashes and control characters escaped.
std::string debugQuoted(const std::string& text);
