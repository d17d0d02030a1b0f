#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform::foundation {

// One argument of stringWithFormat: an object (text, or nil) for %@, or a number.
class FormatArgument {
  public:
    struct Nil {};

    FormatArgument(Nil) {}
    FormatArgument(std::string text) : value_(std::move(text)) {}
    FormatArgument(std::string_view text) : value_(std::string(text)) {}
    FormatArgument(const char* text) : value_(std::string(text)) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char>) FormatArgument(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
        FormatArgument(T value)
        : value_(static_cast<std::uint64_t>(value)) {}
    FormatArgument(double value) : value_(value) {}
    FormatArgument(bool value) : value_(static_cast<std::int64_t>(value)) {}

    const std::variant<Nil, std::string, std::int64_t, std::uint64_t, double>& value() const {
        return value_;
    }

  private:
    std::variant<Nil, std::string, std::int64_t, std::uint64_t, double> value_;
};

// String(format:) without a locale: printf conversions with flags, width, precision, length
// modifiers and positions ("%2$@"), plus %@ for an object's description ((null) for nil, a number
// as its digits). As on the platform, %d and %x without a length modifier take the low 32 bits.
// Missing or mismatched arguments never crash: they print as (null) or 0.
std::string stringWithFormat(std::string_view format, const std::vector<FormatArgument>& arguments);

inline std::string stringWithFormat(std::string_view format,
                                    std::initializer_list<FormatArgument> arguments) {
    return stringWithFormat(format, std::vector<FormatArgument>(arguments));
}

}  // namespace platform::foundation
