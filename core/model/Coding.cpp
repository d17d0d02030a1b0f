/*
 * Holds the non-template half of decoding and encoding: the functions that raise each kind of
 * decoding failure, the integer decoder behind the 64-bit and 16-bit coders, and the text writer.
 * The coder templates check a value's kind first and, when it does not fit, call a thrower with
 * the current path and the expected type's name. None of the throwers returns, so callers need no
 * code after them. Null is tested before the wrong-kind report, because the two are different
 * failures.
 */
#include "core/model/Coding.h"

#include <charconv>

namespace model {

namespace detail {

const char* kindWord(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null:
            return "null";
        case JSONValue::Kind::boolean:
            return "bool";
        case JSONValue::Kind::string:
            return "a string";
        case JSONValue::Kind::array:
            return "an array";
        case JSONValue::Kind::object:
            return "a dictionary";
        case JSONValue::Kind::number:
            return "number";
    }
    // Reached only when the kind matches none of the enumerators above, so the message still has a
    // word to print.
    return "an unknown value";
}

// Joins the expected type and the found kind into one sentence: a number where "String" was asked
// for gives "Expected to decode String but found number instead."
void throwWrongKind(const JSONValue& value, const CodingPath& path, const char* type) {
    throw DecodingError(DecodingError::Kind::typeMismatch, path,
                        std::string("Expected to decode ") + type + " but found " +
                            kindWord(value) + " instead.",
                        type);
}

void throwNull(const CodingPath& path, const char* type) {
    // Viewed as a string_view so that == compares the characters; on two const char* it would
    // compare addresses.
    const std::string_view expected = type;
    std::string description;
    if (expected == dictionaryType) {
        description = "Cannot get keyed decoding container -- found null value instead";
    } else if (expected == arrayType) {
        description = "Cannot get unkeyed decoding container -- found null value instead";
    } else {
        description = "Cannot get value of type " + std::string(expected) +
                      " -- found null value instead";
    }
    throw DecodingError(DecodingError::Kind::valueNotFound, path, std::move(description), type);
}

void throwNotAcceptable(const CodingPath& path, std::string detail, std::string underlying) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, path, std::move(detail), {},
                        std::move(underlying));
}

void throwMissing(const CodingPath& path, const char* member) {
    // The failure's path ends with the absent member itself. The record decoder calls this before
    // it opens a scope for the field, so the name has to be appended here, on a copy that the
    // error then owns.
    platform::foundation::CodingPath full = path;
    full.emplace_back(std::string(member));
    const std::string key = std::string("CodingKeys(stringValue: \"") + member +
                            "\", intValue: nil) (\"" + member + "\").";
    throw DecodingError(DecodingError::Kind::keyNotFound, std::move(full),
                        "No value associated with key " + key);
}

void expectObject(const JSONValue& value, const CodingPath& path) {
    if (value.kind() == JSONValue::Kind::object) return;
    if (value.isNull()) throwNull(path, dictionaryType);
    throwWrongKind(value, path, dictionaryType);
}

namespace {

std::string numberText(const JSONValue& value) {
    switch (value.numberKind()) {
        case JSONValue::NumberKind::integer:
            return std::to_string(value.integerValue());
        case JSONValue::NumberKind::unsignedInteger:
            return std::to_string(value.unsignedValue());
        case JSONValue::NumberKind::real:
            break;
    }
    // The shortest text that reads back as the same double takes at most 24 characters, so 32 are
    // enough. to_chars writes no terminating null, hence the string is built from the two
    // pointers.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.doubleValue()).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::int64_t decodeInteger(const JSONValue& value, const CodingPath& path, std::int64_t minimum,
                           std::int64_t maximum, const char* type) {
    if (value.kind() != JSONValue::Kind::number) {
        if (value.isNull()) throwNull(path, type);
        throwWrongKind(value, path, type);
    }
    // Throws every time it is called, so the code after each check below can rely on that check
    // having passed. The message is built only on failure.
    const auto notRepresentable = [&] {
        throwNotAcceptable(path, "The given data was not valid JSON.",
                           "Number " + numberText(value) + " is not representable in Swift.");
    };
    switch (value.numberKind()) {
        case JSONValue::NumberKind::unsignedInteger: {
            const auto number = value.unsignedValue();
            // Only the upper bound is compared: an unsigned number cannot lie below a minimum of
            // zero or less, which is what the coders pass. The cast of maximum needs it to be
            // non-negative.
            if (number > static_cast<std::uint64_t>(maximum)) notRepresentable();
            return static_cast<std::int64_t>(number);
        }
        case JSONValue::NumberKind::integer: {
            const auto number = value.integerValue();
            if (number < minimum || number > maximum) notRepresentable();
            return number;
        }
        case JSONValue::NumberKind::real:
            break;
    }
    // 1.0 and 1e2 are integers to the platform's decoder; 1.5 is not.
    const double number = value.doubleValue();
    // The finite test is needed because trunc leaves an infinity unchanged, which would then pass
    // as integral.
    if (!std::isfinite(number) || std::trunc(number) != number) notRepresentable();
    // Beyond 2^63 a double no longer tells which integer was written (-9223372036854775809
    // reads as -2^63), so both ends are refused.
    if (number <= -9223372036854775808.0 || number >= 9223372036854775808.0) notRepresentable();
    // The cast is defined only for values that fit 64 signed bits, so the range test above must
    // come first. For UInt16, 1e2 becomes 100 and is accepted, while 7e4 becomes 70000 and fails
    // the next check against 65535.
    const auto integral = static_cast<std::int64_t>(number);
    if (integral < minimum || integral > maximum) notRepresentable();
    return integral;
}

}  // namespace detail

std::string serialize(const Json& document) {
    // An indent of -1 gives one line without extra spaces, and false leaves non-ASCII characters
    // unescaped. With the replace handler, invalid UTF-8 in a string becomes U+FFFD instead of
    // making dump throw.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace model
