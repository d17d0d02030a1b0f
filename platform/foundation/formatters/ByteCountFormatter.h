#pragma once

#include <cstdint>
#include <string>

namespace platform::foundation {

// NSByteCountFormatter with the original platform's texts: "Zero KB", "1 byte", "999 bytes",
// "1.2 MB", "12.35 GB". The number is written the en_US way (grouping commas, "." before the
// fraction) and rounded half-even. Defaults are those of a new formatter: the file style (1 KB is
// 1000 bytes), all units, adaptive fraction digits (none for bytes and KB, at most one for MB,
// at most two from GB on, trailing zeros dropped).
class ByteCountFormatter {
  public:
    enum class CountStyle { file, memory, decimal, binary };

    // Bits of allowedUnits; none set means every unit.
    enum Unit : unsigned {
        useBytes = 1u << 0,
        useKB = 1u << 1,
        useMB = 1u << 2,
        useGB = 1u << 3,
        useTB = 1u << 4,
        usePB = 1u << 5,
        useEB = 1u << 6,
        useAll = 0x7Fu,
    };

    CountStyle countStyle = CountStyle::file;
    unsigned allowedUnits = 0;
    bool allowsNonnumericFormatting = true;  // "Zero KB" rather than "0 bytes"
    bool includesUnit = true;
    bool includesCount = true;
    bool includesActualByteCount = false;  // "1.2 MB (1,234,567 bytes)"
    bool zeroPadsFractionDigits = false;   // "1.00 GB" rather than "1 GB"

    std::string string(std::int64_t byteCount) const;

    // A new formatter with its defaults but for the style.
    static std::string string(std::int64_t byteCount, CountStyle style);
};

}  // namespace platform::foundation
