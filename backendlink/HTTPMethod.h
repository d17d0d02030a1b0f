#pragma once

#include <string_view>

// Request methods; the raw value is the method token.
enum class HTTPMethod { get, post, patch, put, delete_ };

std::string_view rawValue(HTTPMethod method);
