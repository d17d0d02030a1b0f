#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/DecodingError.h"
#include "core/model/Field.h"
#include "core/model/JSONParser.h"
#include "core/model/Json.h"

namespace model {

namespace detail {

// Keeps the path in step with the descent into a document.
class PathScope {
  public:
    PathScope(CodingPath& path, std::string member) : path_(path) {
        path_.emplace_back(std::in_place_index<0>, std::move(member));
    }
    PathScope(CodingPath& path, std::size_t index) : path_(path) {
        path_.emplace_back(std::in_place_index<1>, index);
    }
    ~PathScope() { path_.pop_back(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    CodingPath& path_;
};

std::string kindWord(const Json& value);
[[noreturn]] void throwWrongKind(const Json& value, const CodingPath& path, const char* expected);
[[noreturn]] void throwNull(const CodingPath& path, const char* expected);
[[noreturn]] void throwNotAcceptable(const CodingPath& path, std::string detail);
[[noreturn]] void throwMissing(const CodingPath& path, const char* member);
std::int64_t decodeInteger(const Json& value, const CodingPath& path, std::int64_t minimum,
                           std::int64_t maximum, const char* kind);
void expectObject(const Json& value, const CodingPath& path);

template <class T>
concept SelfCodingRecord = requires(const Json& json, CodingPath& path, const T& value) {
    { T::decode(json, path) } -> std::same_as<T>;
    { value.encode() } -> std::same_as<Json>;
};

}  // namespace detail

template <>
struct Coder<std::string> {
    static std::string decode(const Json& value, CodingPath& path) {
        if (value.is_null()) detail::throwNull(path, "text");
        if (!value.is_string()) detail::throwWrongKind(value, path, "text");
        return value.get_ref<const Json::string_t&>();
    }
    static Json encode(const std::string& value) { return Json(value); }
};

template <>
struct Coder<bool> {
    static bool decode(const Json& value, CodingPath& path) {
        if (value.is_null()) detail::throwNull(path, "a Boolean");
        if (!value.is_boolean()) detail::throwWrongKind(value, path, "a Boolean");
        return value.get<bool>();
    }
    static Json encode(bool value) { return Json(value); }
};

// Int64 and Int: any integral JSON number that fits 64 signed bits (1.0 and 1e2 included).
template <>
struct Coder<std::int64_t> {
    static std::int64_t decode(const Json& value, CodingPath& path) {
        return detail::decodeInteger(value, path, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), "an integer");
    }
    static Json encode(std::int64_t value) { return Json(value); }
};

template <>
struct Coder<std::uint16_t> {
    static std::uint16_t decode(const Json& value, CodingPath& path) {
        return static_cast<std::uint16_t>(
            detail::decodeInteger(value, path, 0, 65535, "an integer from 0 to 65535"));
    }
    static Json encode(std::uint16_t value) { return Json(static_cast<std::uint64_t>(value)); }
};

template <class E>
struct Coder<std::vector<E>> {
    static std::vector<E> decode(const Json& value, CodingPath& path) {
        if (value.is_null()) detail::throwNull(path, "an array");
        if (!value.is_array()) detail::throwWrongKind(value, path, "an array");
        std::vector<E> out;
        out.reserve(value.size());
        std::size_t index = 0;
        for (const auto& element : value) {
            detail::PathScope scope(path, index++);
            out.push_back(Coder<E>::decode(element, path));
        }
        return out;
    }
    static Json encode(const std::vector<E>& value) {
        Json out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        elements.reserve(value.size());
        for (const auto& element : value)
            elements.push_back(Coder<E>::encode(element));
        return out;
    }
};

// Maps: the object's member names are the keys. With an optional value kind a null member is an
// entry with an absent value, and such an entry is written back as null.
template <class V>
struct Coder<std::map<std::string, V>> {
    static std::map<std::string, V> decode(const Json& value, CodingPath& path) {
        if (value.is_null()) detail::throwNull(path, "an object");
        if (!value.is_object()) detail::throwWrongKind(value, path, "an object");
        std::map<std::string, V> out;
        for (const auto& [key, element] : value.get_ref<const Json::object_t&>()) {
            detail::PathScope scope(path, key);
            if constexpr (isOptional<V>) {
                if (element.is_null()) {
                    out.emplace_hint(out.end(), key, std::nullopt);
                } else {
                    out.emplace(key, Coder<typename V::value_type>::decode(element, path));
                }
            } else {
                out.emplace(key, Coder<V>::decode(element, path));
            }
        }
        return out;
    }
    static Json encode(const std::map<std::string, V>& value) {
        Json out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(value.size());
        for (const auto& [key, element] : value) {
            if constexpr (isOptional<V>) {
                members.emplace_back(
                    key, element ? Coder<typename V::value_type>::encode(*element) : Json(nullptr));
            } else {
                members.emplace_back(key, Coder<V>::encode(element));
            }
        }
        return out;
    }
};

template <detail::SelfCodingRecord T>
struct Coder<T> {
    static T decode(const Json& value, CodingPath& path) { return T::decode(value, path); }
    static Json encode(const T& value) { return value.encode(); }
};

// Decoding and encoding of a record from its field declarations (`Record::codingFields()`).
template <class Record>
Record decodeRecord(const Json& value, CodingPath& path) {
    detail::expectObject(value, path);
    Record out = FieldAccess::make<Record>();
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    using Member = std::remove_cvref_t<decltype(out.*(field.pointer))>;
                    const auto found = value.find(field.member);
                    if constexpr (isOptional<Member>) {
                        if (found == value.end() || found->is_null()) {
                            out.*(field.pointer) = std::nullopt;
                            return;
                        }
                        detail::PathScope scope(path, std::string(field.member));
                        out.*(field.pointer) =
                            Coder<typename Member::value_type>::decode(*found, path);
                    } else {
                        if (found == value.end()) detail::throwMissing(path, field.member);
                        detail::PathScope scope(path, std::string(field.member));
                        out.*(field.pointer) = Coder<Member>::decode(*found, path);
                    }
                }(),
                ...);
        },
        Record::codingFields());
    return out;
}

template <class Record>
Json encodeRecord(const Record& record) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(std::tuple_size_v<decltype(Record::codingFields())>);
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    using Member = std::remove_cvref_t<decltype(record.*(field.pointer))>;
                    const auto& member = record.*(field.pointer);
                    if constexpr (isOptional<Member>) {
                        if (!member) return;
                        members.emplace_back(field.member,
                                             Coder<typename Member::value_type>::encode(*member));
                    } else {
                        members.emplace_back(field.member, Coder<Member>::encode(member));
                    }
                }(),
                ...);
        },
        Record::codingFields());
    return out;
}

// Entry points for whole documents.
template <class T>
T decode(const Json& document) {
    CodingPath path;
    return Coder<T>::decode(document, path);
}

template <class T>
T decodeDocument(std::string_view bytes) {
    return decode<T>(JSONParser::parse(bytes));
}

template <class T>
Json encode(const T& value) {
    return Coder<T>::encode(value);
}

// Compact text, raw UTF-8, as the platform's encoder writes it.
std::string serialize(const Json& document);

template <class T>
std::string encodeDocument(const T& value) {
    return serialize(encode(value));
}

}  // namespace model
