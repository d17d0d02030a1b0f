#pragma once

#include <cstdint>
#include <string>

// Byte counts in binary units, as the client shows sizes.

double kilobytes(std::int64_t bytes);
double megabytes(std::int64_t bytes);
double gigabytes(std::int64_t bytes);

// "1023 bytes", "1.00 KB", "1024.00 KB", "1.00 MB", "1.00 GB": two decimals and a point as the
// separator whatever the user's locale.
std::string getReadableUnit(std::int64_t bytes);
