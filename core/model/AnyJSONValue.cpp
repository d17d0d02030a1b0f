/*
 * Holds a JSON tree behind a shared pointer and compares two trees by meaning rather than by
 * storage. Equality starts in jsonEqual(), which handles numbers first, then requires equal kinds
 * and recurses through arrays and objects. Decoding builds the tree, and encoding returns a copy
 * of it.
 */
#include "core/model/AnyJSONValue.h"

#include <cmath>

#include "core/model/Coding.h"
#include "core/model/JSONParser.h"
#include "core/model/ValueEquality.h"

namespace {

// Numbers may have been read as integers or as doubles; they compare by value across both.
bool numbersEqual(const model::Json& a, const model::Json& b) {
    // A double against an integer is compared as integers, since turning a large integer into a
    // double could round it to a false match. So 3.0 equals 3, while 3.5 is refused by the
    // truncation test.
    if (a.is_number_float() || b.is_number_float()) {
        if (a.is_number_float() && b.is_number_float()) return a.get<double>() == b.get<double>();
        const model::Json& real = a.is_number_float() ? a : b;
        const model::Json& whole = a.is_number_float() ? b : a;
        const double d = real.get<double>();
        if (std::trunc(d) != d) return false;
        if (whole.is_number_unsigned()) {
            // The limit is 2^64, the first double beyond the unsigned range. It is tested before
            // the cast, because casting a double outside the range is undefined.
            return d >= 0 && d < 18446744073709551616.0 &&
                   static_cast<std::uint64_t>(d) == whole.get<std::uint64_t>();
        }
        return d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
               static_cast<std::int64_t>(d) == whole.get<std::int64_t>();
    }
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
        const model::Json& u = a.is_number_unsigned() ? a : b;
        const model::Json& s = a.is_number_unsigned() ? b : a;
        // The sign is tested first: cast to unsigned, -1 would become 18446744073709551615 and
        // equal that number.
        return s.get<std::int64_t>() >= 0 &&
               static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
}

bool jsonEqual(const model::Json& a, const model::Json& b);

bool objectsEqual(const model::Json& a, const model::Json& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.get_ref<const model::Json::object_t&>()) {
        // An identically spelled key is the quick case; the scan below runs only when a key may be
        // spelled with different but equivalent characters.
        auto found = b.find(key);
        if (found == b.end()) {
            for (auto it = b.begin(); it != b.end(); ++it) {
                if (model::textEqual(it.key(), key)) {
                    found = it;
                    break;
                }
            }
            if (found == b.end()) return false;
        }
        if (!jsonEqual(value, *found)) return false;
    }
    return true;
}

bool jsonEqual(const model::Json& a, const model::Json& b) {
    // Must precede the type test, because signed, unsigned and floating numbers have different
    // types in the library and 1 would differ from 1.0.
    if (a.is_number() && b.is_number()) return numbersEqual(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case model::Json::value_t::null:
            return true;
        case model::Json::value_t::boolean:
            return a.get<bool>() == b.get<bool>();
        case model::Json::value_t::string:
            return model::textEqual(a.get_ref<const std::string&>(),
                                    b.get_ref<const std::string&>());
        case model::Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!jsonEqual(a[i], b[i])) return false;
            }
            return true;
        }
        case model::Json::value_t::object:
            return objectsEqual(a, b);
        default:
            return a == b;
    }
}

}  // namespace

// Even the null value gets a tree, so json() has something to dereference.
AnyJSONValue::AnyJSONValue() : value_(std::make_shared<const model::Json>(nullptr)) {}

AnyJSONValue::AnyJSONValue(model::Json value)
    : value_(std::make_shared<const model::Json>(std::move(value))) {}

std::string AnyJSONValue::description() const {
    return model::serialize(*value_);
}

AnyJSONValue AnyJSONValue::decode(const model::JSONValue& value, model::CodingPath&) {
    // The reader refuses non-finite numbers and bounds the depth, so whatever arrives here can
    // be held as it is.
    return AnyJSONValue(model::JSONParser::tree(value));
}

model::Json AnyJSONValue::encode() const {
    return *value_;
}

bool operator==(const AnyJSONValue& a, const AnyJSONValue& b) {
    // Copies share one tree, so equal pointers settle the answer without a walk.
    return a.value_ == b.value_ || jsonEqual(*a.value_, *b.value_);
}
