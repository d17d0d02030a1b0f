/*
 * Expands the printf-style directives of a format from a list of typed arguments. stringWithFormat
 * walks the text once, parses each directive into a Spec, picks its argument and passes both to
 * convert, which settles the value's type and width. Numbers then go through printOne to snprintf,
 * and text goes through padded. Directives that are cut short or name an unknown conversion are
 * copied out as written.
 */
#include "platform/foundation/localization/StringFormat.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace platform::foundation {

namespace {

enum class Length { none, hh, h, l, ll, L };

// One parsed directive. An unset precision differs from 0: "%.0f" sets it to 0, while "%f" leaves
// it unset and gets the C library's default of six digits.
struct Spec {
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    Length length = Length::none;
    char conversion = 0;
};

// Unsigned values keep their bits: 18446744073709551615 becomes -1 here, and the unsigned
// conversions cast it back to the same 64 bits. Doubles lose their fraction, 2.9 giving 2; nil and
// text give 0.
std::int64_t asSigned(const FormatArgument* a) {
    if (!a) return 0;
    if (auto v = std::get_if<std::int64_t>(&a->value())) return *v;
    if (auto v = std::get_if<std::uint64_t>(&a->value())) return static_cast<std::int64_t>(*v);
    if (auto v = std::get_if<double>(&a->value())) return static_cast<std::int64_t>(*v);
    return 0;
}

double asDouble(const FormatArgument* a) {
    if (!a) return 0;
    if (auto v = std::get_if<double>(&a->value())) return *v;
    if (auto v = std::get_if<std::int64_t>(&a->value())) return static_cast<double>(*v);
    if (auto v = std::get_if<std::uint64_t>(&a->value())) return static_cast<double>(*v);
    return 0;
}

std::string description(const FormatArgument* a) {
    if (!a) return "(null)";
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, FormatArgument::Nil>)
                return "(null)";
            else if constexpr (std::is_same_v<V, std::string>)
                return v;
            else if constexpr (std::is_same_v<V, double>) {
                char buffer[64];
                // Seventeen significant digits let any finite double be read back exactly, so 0.1
                // prints as 0.10000000000000001.
                std::snprintf(buffer, sizeof buffer, "%.17g", v);
                return buffer;
            } else
                return std::to_string(v);
        },
        a->value());
}

// printf with one value, the directive rebuilt from what was parsed (never from the input
// itself, so no conversion the input names can reach the C library unchecked).
template <class V>
std::string printOne(const Spec& spec, const char* length, char conversion, V value) {
    std::string directive = "%" + spec.flags;
    if (spec.width) directive += std::to_string(*spec.width);
    if (spec.precision) directive += "." + std::to_string(*spec.precision);
    directive += length;
    directive += conversion;
    // The first call only measures. The type of value must match length and conversion, as the
    // casts in convert ensure: "ll" goes with a 64-bit integer, "" with int, unsigned or double.
    const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n <= 0) return {};
    // One extra byte holds the terminator snprintf writes, and the final resize drops it. A %c of
    // 0 still yields a one-byte string.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), directive.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Cuts before it pads, and counts bytes: "%-5.3@" turns "abcdef" into "abc" and two spaces. The
// fill is spaces even with the 0 flag.
std::string padded(const Spec& spec, std::string text) {
    if (spec.precision && text.size() > static_cast<std::size_t>(*spec.precision))
        text.resize(static_cast<std::size_t>(*spec.precision));
    if (spec.width && text.size() < static_cast<std::size_t>(*spec.width)) {
        const std::string fill(static_cast<std::size_t>(*spec.width) - text.size(), ' ');
        text = spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

std::string convert(const Spec& spec, const FormatArgument* a) {
    const bool wide = spec.length == Length::l || spec.length == Length::ll;
    switch (spec.conversion) {
        case '@':
            return padded(spec, description(a));
        case 's': {
            // Only text counts here: a number given to %s prints "(null)", while %@ prints its
            // digits.
            const std::string* text = a ? std::get_if<std::string>(&a->value()) : nullptr;
            return padded(spec, text ? *text : "(null)");
        }
        case 'd':
        case 'i': {
            // Without a length modifier 4294967297 prints as 1; with h, 70000 wraps to 4464; with
            // hh, 300 wraps to 44.
            const std::int64_t v = asSigned(a);
            if (wide) return printOne(spec, "ll", 'd', static_cast<long long>(v));
            if (spec.length == Length::h)
                return printOne(spec, "", 'd', int{static_cast<short>(v)});
            if (spec.length == Length::hh)
                return printOne(spec, "", 'd', int{static_cast<signed char>(v)});
            return printOne(spec, "", 'd', static_cast<int>(static_cast<std::int32_t>(v)));
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            // Each width is cut to its own unsigned type, so -1 prints as ff under %hhx, ffffffff
            // under %x and sixteen f's under %llx.
            const auto v = static_cast<std::uint64_t>(asSigned(a));
            if (wide)
                return printOne(spec, "ll", spec.conversion, static_cast<unsigned long long>(v));
            if (spec.length == Length::h)
                return printOne(spec, "", spec.conversion,
                                unsigned{static_cast<unsigned short>(v)});
            if (spec.length == Length::hh)
                return printOne(spec, "", spec.conversion, unsigned{static_cast<unsigned char>(v)});
            return printOne(spec, "", spec.conversion, static_cast<unsigned>(v));
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return printOne(spec, "", spec.conversion, asDouble(a));
        case 'c':
            return printOne(spec, "", 'c',
                            static_cast<int>(static_cast<unsigned char>(asSigned(a))));
        default:
            return {};
    }
}

// Moves i only on success. A number too big for int fails as well, and its digits stay in place
// for the caller.
bool readNumber(std::string_view format, std::size_t& i, int& out) {
    const char* begin = format.data() + i;
    const char* end = format.data() + format.size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || ptr == begin) return false;
    i += static_cast<std::size_t>(ptr - begin);
    return true;
}

}  // namespace

std::string stringWithFormat(std::string_view format,
                             const std::vector<FormatArgument>& arguments) {
    std::string out;
    std::size_t next = 0;  // the argument an unnumbered directive takes
    // Positions count from 1 and don't advance next, so in "%2$@ %@" the second directive takes
    // the first argument. An index past the end gives null.
    auto argument = [&](std::optional<int> position) -> const FormatArgument* {
        const std::size_t index = position ? static_cast<std::size_t>(*position - 1) : next++;
        return index < arguments.size() ? &arguments[index] : nullptr;
    };

    for (std::size_t i = 0; i < format.size();) {
        const char ch = format[i];
        if (ch != '%') {
            out += ch;
            ++i;
            continue;
        }
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec spec;
        std::optional<int> position;
        // "n$" chooses the argument.
        {
            // Reads ahead with j because the digits may be a width: "%5d" has no $, so i stays and
            // the 5 is read again below, while "%2$5d" moves i past the $.
            std::size_t j = i;
            int n = 0;
            if (readNumber(format, j, n) && j < format.size() && format[j] == '$' && n > 0) {
                position = n;
                i = j + 1;
            }
        }
        while (i < format.size() &&
               std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) {
            if (format[i] != '\'') spec.flags += format[i];
            ++i;
        }
        int number = 0;
        if (i < format.size() && format[i] == '*') {
            // A * takes its value from the unnumbered arguments before the converted one does:
            // with 5 and 42, "%*d" prints 42 padded to five columns.
            spec.width = static_cast<int>(asSigned(argument(std::nullopt)));
            ++i;
        } else if (readNumber(format, i, number)) {
            spec.width = number;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                spec.precision = static_cast<int>(asSigned(argument(std::nullopt)));
                ++i;
            } else {
                // A bare dot means precision 0, so "%.f" prints 3.7 as 4.
                spec.precision = readNumber(format, i, number) ? number : 0;
            }
        }
        // Widths beyond what any text needs are a sign of a hostile format, not a layout.
        if (spec.width && (*spec.width < 0 || *spec.width > 4096)) spec.width.reset();
        if (spec.precision && (*spec.precision < 0 || *spec.precision > 4096))
            spec.precision.reset();
        // The two-letter modifiers are tried first; testing h before hh would leave the second h
        // to be taken as the conversion.
        if (i + 1 < format.size() && format.compare(i, 2, "hh") == 0)
            spec.length = Length::hh, i += 2;
        else if (i + 1 < format.size() && format.compare(i, 2, "ll") == 0)
            spec.length = Length::ll, i += 2;
        else if (i < format.size() && format[i] == 'h')
            spec.length = Length::h, ++i;
        else if (i < format.size() &&
                 std::string_view("lqjzt").find(format[i]) != std::string_view::npos)
            spec.length = Length::l, ++i;
        else if (i < format.size() && format[i] == 'L')
            spec.length = Length::L, ++i;

        // The format ended inside a directive, so "50%" comes out unchanged.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        spec.conversion = format[i++];
        if (std::string_view("@sdiuxXofFeEgGaAc").find(spec.conversion) == std::string_view::npos) {
            // Not a conversion we know: keep the text as written.
            out.append(format.substr(start, i - start));
            continue;
        }
        out += convert(spec, argument(position));
    }
    return out;
}

}  // namespace platform::foundation
