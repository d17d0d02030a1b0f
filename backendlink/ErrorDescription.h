#pragma once

#include <exception>
#include <string>

// An error as the client's log lines print it: our error enumerations by case name and payload
// (localAPIStatusError(status: 409, body: "…")), URL-loading errors in the platform's
// domain-and-code form, anything else by its what() text.
std::string describeError(const std::exception_ptr& error);
