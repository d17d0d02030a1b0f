/*
 * Converts byte counts by powers of 1024 and picks the unit from the unrounded count, so a value
 * just below a boundary keeps the smaller unit.
 */
#include "core/util/ByteUnits.h"

#include <charconv>

double kilobytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / 1024;
}

double megabytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / 1024 / 1024;
}

double gigabytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / 1024 / 1024 / 1024;
}

namespace {

// "%.2f" without the locale: to_chars never uses a decimal comma.
std::string twoDecimals(double value, const char* unit) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr) + unit;
}

}  // namespace

std::string getReadableUnit(std::int64_t bytes) {
    // Negative counts also end here, so -5 gives "-5 bytes".
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    // 1048575 bytes are 1023.999 KB, which rounds to "1024.00 KB" and not to "1.00 MB".
    if (bytes <= 1048575) return twoDecimals(kilobytes(bytes), " KB");
    if (bytes <= 1073741823) return twoDecimals(megabytes(bytes), " MB");
    return twoDecimals(gigabytes(bytes), " GB");
}
