#include "core/model/Coding.h"

namespace model {

namespace detail {

std::string kindWord(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a Boolean";
        case Json::value_t::string:
            return "text";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        default:
            return "an unknown value";
    }
}

void throwWrongKind(const Json& value, const CodingPath& path, const char* expected) {
    throw DecodingError(DecodingError::Kind::wrongKind, path,
                        std::string("expected ") + expected + " but found " + kindWord(value));
}

void throwNull(const CodingPath& path, const char* expected) {
    throw DecodingError(DecodingError::Kind::nullValue, path,
                        std::string("expected ") + expected + " but found null");
}

void throwNotAcceptable(const CodingPath& path, std::string detail) {
    throw DecodingError(DecodingError::Kind::valueNotAcceptable, path, std::move(detail));
}

void throwMissing(const CodingPath& path, const char* member) {
    CodingPath full = path;
    full.emplace_back(std::string(member));
    throw DecodingError(DecodingError::Kind::memberMissing, std::move(full),
                        std::string("no value for the member \"") + member + "\"");
}

void expectObject(const Json& value, const CodingPath& path) {
    if (value.is_null()) throwNull(path, "an object");
    if (!value.is_object()) throwWrongKind(value, path, "an object");
}

std::int64_t decodeInteger(const Json& value, const CodingPath& path, std::int64_t minimum,
                           std::int64_t maximum, const char* kind) {
    if (value.is_null()) throwNull(path, kind);
    const auto notRepresentable = [&] {
        throwNotAcceptable(path, "the number " + value.dump() + " is not " + kind);
    };
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(maximum)) notRepresentable();
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < minimum || number > maximum) notRepresentable();
        return number;
    }
    if (value.is_number_float()) {
        // 1.0 and 1e2 are integers to the platform's decoder; 1.5 is not.
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number) notRepresentable();
        // Beyond 2^63 a double no longer tells which integer was written (-9223372036854775809
        // reads as -2^63), so both ends are refused.
        if (number <= -9223372036854775808.0 || number >= 9223372036854775808.0) {
            notRepresentable();
        }
        const auto integral = static_cast<std::int64_t>(number);
        if (integral < minimum || integral > maximum) notRepresentable();
        return integral;
    }
    throwWrongKind(value, path, kind);
}

}  // namespace detail

std::string serialize(const Json& document) {
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace model
