/*
 * Turns a byte count into text in three steps: it picks a unit, divides the count by that unit's
 * size and has ICU write the quotient. The settings are only read while formatting. The ICU
 * formatters are kept per thread, so calls share no mutable state between threads and need no
 * lock. An ICU failure surfaces as std::runtime_error.
 */
#include "platform/foundation/formatters/ByteCountFormatter.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace platform::foundation {

namespace {

constexpr std::array<const char*, 7> unitLabels{"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
// Fraction digits by unit when adaptive: none for bytes and KB, one for MB, two above.
constexpr std::array<int, 7> fractionDigits{0, 0, 1, 2, 2, 2, 2};

// Building an ICU formatter costs far more than using one; each thread keeps the few it needs.
const icu::number::LocalizedNumberFormatter& numberFormatter(int digits, bool padded) {
    namespace number = icu::number;
    // Entries are never removed and std::map does not move its nodes, so a returned reference
    // stays valid on its thread when later keys are added.
    thread_local std::map<std::pair<int, bool>, number::LocalizedNumberFormatter> cache;
    const auto key = std::make_pair(digits, padded);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const number::Precision precision = padded ? number::Precision::fixedFraction(digits)
                                                   : number::Precision::maxFraction(digits);
        it = cache
                 .emplace(key, number::NumberFormatter::withLocale(icu::Locale("en_US"))
                                   .precision(precision)
                                   .roundingMode(UNUM_ROUND_HALFEVEN)
                                   .grouping(UNUM_GROUPING_AUTO))
                 .first;
    }
    return it->second;
}

std::string formatNumber(double value, int digits, bool padded) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted =
        numberFormatter(digits, padded).formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not format a byte count");
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

}  // namespace

std::string ByteCountFormatter::string(std::int64_t byteCount) const {
    const double base =
        (countStyle == CountStyle::memory || countStyle == CountStyle::binary) ? 1024.0 : 1000.0;
    // Bits outside useAll are dropped. If none remain, every unit is allowed, which also
    // guarantees that the search for the smallest unit ends.
    const unsigned allowed = (allowedUnits & useAll) == 0 ? useAll : (allowedUnits & useAll);

    std::size_t smallest = 0;
    while (!(allowed & (1u << smallest)))
        ++smallest;

    // With only MB and GB allowed, smallest is 2 and zero reads "Zero MB".
    if (byteCount == 0 && allowsNonnumericFormatting) {
        // The platform says "Zero KB" whenever kilobytes may be used.
        const std::size_t unit = (allowed & useKB) ? 1 : smallest;
        if (!includesUnit) return "Zero";
        return includesCount ? std::string("Zero ") + unitLabels[unit] : unitLabels[unit];
    }

    // The largest allowed unit that the magnitude reaches, else the smallest allowed one.
    const double magnitude = std::fabs(static_cast<double>(byteCount));
    std::size_t unit = smallest;
    double unitSize = std::pow(base, static_cast<double>(smallest));
    // Sizes grow with u, so the last match is the largest fitting unit. The choice precedes
    // rounding: 999999 is below 1000000, stays in KB and prints as "1,000 KB". If no size is
    // reached, as for 1234 with only MB allowed, the smallest unit stands.
    for (std::size_t u = smallest; u < unitLabels.size(); ++u) {
        const double size = std::pow(base, static_cast<double>(u));
        if ((allowed & (1u << u)) && magnitude >= size) {
            unit = u;
            unitSize = size;
        }
    }

    const double value = static_cast<double>(byteCount) / unitSize;
    const bool bytes = unit == 0;
    const std::string count =
        formatNumber(value, bytes ? 0 : fractionDigits[unit], zeroPadsFractionDigits && !bytes);
    // The singular depends on the exact count, not on the rounded number, so 1000 gives "1 KB" and
    // only 1 or -1 gives "byte".
    const std::string label =
        (bytes && (byteCount == 1 || byteCount == -1)) ? "byte" : unitLabels[unit];
    std::string out;
    if (includesCount) out = count;
    if (includesUnit) out += (out.empty() ? "" : " ") + label;
    // In bytes the main number is already the exact count, so the parenthesis would only repeat
    // it.
    if (includesActualByteCount && !bytes) {
        out += " (" + formatNumber(static_cast<double>(byteCount), 0, false) +
               (byteCount == 1 || byteCount == -1 ? " byte)" : " bytes)");
    }
    return out;
}

std::string ByteCountFormatter::string(std::int64_t byteCount, CountStyle style) {
    ByteCountFormatter formatter;
    formatter.countStyle = style;
    return formatter.string(byteCount);
}

}  // namespace platform::foundation
