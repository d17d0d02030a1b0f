#pragma once

#include <array>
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
    // `member` must outlive the scope: a field's declared name, or a name in the document.
    PathScope(CodingPath& path, std::string_view member)
        : path_(path), step_{nullptr, member, 0, false} {
        path_.push(step_);
    }
    PathScope(CodingPath& path, std::size_t index) : path_(path), step_{nullptr, {}, index, true} {
        path_.push(step_);
    }
    ~PathScope() { path_.pop(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    CodingPath& path_;
    CodingPath::Step step_;
};

// The decoder's word for the kind of a value: "a string", "number", "bool", "null",
// "a dictionary", "an array".
const char* kindWord(const JSONValue& value);
// `type` is the platform's name of the expected type ("String", "Int64", "Array<Any>").
[[noreturn]] void throwWrongKind(const JSONValue& value, const CodingPath& path, const char* type);
[[noreturn]] void throwNull(const CodingPath& path, const char* type);
[[noreturn]] void throwNotAcceptable(const CodingPath& path, std::string detail,
                                     std::string underlying = {});
[[noreturn]] void throwMissing(const CodingPath& path, const char* member);
std::int64_t decodeInteger(const JSONValue& value, const CodingPath& path, std::int64_t minimum,
                           std::int64_t maximum, const char* type);
void expectObject(const JSONValue& value, const CodingPath& path);

inline constexpr const char* dictionaryType = "Dictionary<String, Any>";
inline constexpr const char* arrayType = "Array<Any>";

template <class T>
concept SelfCodingRecord = requires(const JSONValue& json, CodingPath& path, const T& value) {
    { T::decode(json, path) } -> std::same_as<T>;
    { value.encode() } -> std::same_as<Json>;
};

// A record that also decodes into one of its own already there (`Record::decodeInto`), so that a
// record inside another, or in a list, is built where it ends up instead of being moved there.
template <class T>
concept RecordDecodingInPlace = SelfCodingRecord<T> &&
    requires(const JSONValue& json, CodingPath& path, T& out) {
    T::decodeInto(json, path, out);
};

}  // namespace detail

// Kinds whose coder writes into a value already there (`Coder<T>::decodeInto`), overwriting all
// of it, as texts, lists and maps do: decoding then builds each value in its final place.
template <class T>
concept DecodesInPlace = requires(const JSONValue& json, CodingPath& path, T& out) {
    Coder<T>::decodeInto(json, path, out);
};

namespace detail {

// A value made in `slot` (an optional) or at the end of a list, to be decoded into: by its default
// constructor, or through FieldAccess for records whose default constructor is private.
template <class Holder>
typename Holder::value_type& emplaceDefault(Holder& holder) {
    using T = typename Holder::value_type;
    const auto emplace = [&](auto&&... made) -> T& {
        if constexpr (isOptional<Holder>) {
            return holder.emplace(std::forward<decltype(made)>(made)...);
        } else {
            return holder.emplace_back(std::forward<decltype(made)>(made)...);
        }
    };
    if constexpr (std::is_default_constructible_v<T>) {
        return emplace();
    } else {
        return emplace(FieldAccess::make<T>());
    }
}

// Decodes into `out`, in place where the kind allows it.
template <class T>
void decodeValue(const JSONValue& value, CodingPath& path, T& out) {
    if constexpr (DecodesInPlace<T>) {
        Coder<T>::decodeInto(value, path, out);
    } else {
        out = Coder<T>::decode(value, path);
    }
}

// An optional value present and not null, into `out`.
template <class T>
void decodePresent(const JSONValue& value, CodingPath& path, std::optional<T>& out) {
    if constexpr (DecodesInPlace<T>) {
        Coder<T>::decodeInto(value, path, out ? *out : emplaceDefault(out));
    } else {
        out = Coder<T>::decode(value, path);
    }
}

}  // namespace detail

template <>
struct Coder<std::string> {
    static std::string decode(const JSONValue& value, CodingPath& path) {
        std::string out;
        decodeInto(value, path, out);
        return out;
    }
    static void decodeInto(const JSONValue& value, CodingPath& path, std::string& out) {
        if (value.kind() == JSONValue::Kind::string) {
            // Made afresh rather than assigned, which would round the capacity up.
            out = std::string(value.stringValue());
            return;
        }
        if (value.isNull()) detail::throwNull(path, "String");
        detail::throwWrongKind(value, path, "String");
    }
    static Json encode(const std::string& value) { return Json(value); }
};

template <>
struct Coder<bool> {
    static bool decode(const JSONValue& value, CodingPath& path) {
        if (value.kind() == JSONValue::Kind::boolean) return value.boolValue();
        if (value.isNull()) detail::throwNull(path, "Bool");
        detail::throwWrongKind(value, path, "Bool");
    }
    static Json encode(bool value) { return Json(value); }
};

// Int64 and Int: any integral JSON number that fits 64 signed bits (1.0 and 1e2 included).
template <>
struct Coder<std::int64_t> {
    static std::int64_t decode(const JSONValue& value, CodingPath& path) {
        return detail::decodeInteger(value, path, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), "Int64");
    }
    static Json encode(std::int64_t value) { return Json(value); }
};

template <>
struct Coder<std::uint16_t> {
    static std::uint16_t decode(const JSONValue& value, CodingPath& path) {
        return static_cast<std::uint16_t>(detail::decodeInteger(value, path, 0, 65535, "UInt16"));
    }
    static Json encode(std::uint16_t value) { return Json(static_cast<std::uint64_t>(value)); }
};

// Double: any JSON number, as its nearest double (the reader refuses numbers beyond a double).
template <>
struct Coder<double> {
    static double decode(const JSONValue& value, CodingPath& path) {
        if (value.kind() == JSONValue::Kind::number) return value.doubleValue();
        if (value.isNull()) detail::throwNull(path, "Double");
        detail::throwWrongKind(value, path, "Double");
    }
    static Json encode(double value) { return Json(value); }
};

template <class E>
struct Coder<std::vector<E>> {
    static std::vector<E> decode(const JSONValue& value, CodingPath& path) {
        std::vector<E> out;
        decodeInto(value, path, out);
        return out;
    }
    static void decodeInto(const JSONValue& value, CodingPath& path, std::vector<E>& out) {
        if (value.kind() != JSONValue::Kind::array) {
            if (value.isNull()) detail::throwNull(path, detail::arrayType);
            detail::throwWrongKind(value, path, detail::arrayType);
        }
        out.clear();
        out.reserve(value.count());
        std::size_t index = 0;
        for (const JSONValue element : value.elements()) {
            detail::PathScope scope(path, index++);
            if constexpr (DecodesInPlace<E>) {
                Coder<E>::decodeInto(element, path, detail::emplaceDefault(out));
            } else {
                out.push_back(Coder<E>::decode(element, path));
            }
        }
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
    static std::map<std::string, V> decode(const JSONValue& value, CodingPath& path) {
        std::map<std::string, V> out;
        decodeInto(value, path, out);
        return out;
    }
    static void decodeInto(const JSONValue& value, CodingPath& path,
                           std::map<std::string, V>& out) {
        if (value.kind() != JSONValue::Kind::object) {
            if (value.isNull()) detail::throwNull(path, detail::dictionaryType);
            detail::throwWrongKind(value, path, detail::dictionaryType);
        }
        out.clear();
        for (const auto member : value.members()) {
            std::string key(member.name);
            const auto at = out.lower_bound(key);
            // The first of two members with one name wins; the second is not read at all.
            if (at != out.end() && at->first == key) continue;
            detail::PathScope scope(path, member.name);
            if constexpr (isOptional<V>) {
                if (member.value.isNull()) {
                    out.emplace_hint(at, std::move(key), std::nullopt);
                } else {
                    detail::decodePresent(member.value, path,
                                          out.emplace_hint(at, std::move(key), V{})->second);
                }
            } else if constexpr (DecodesInPlace<V>) {
                auto entry = out.emplace_hint(at, std::move(key), FieldAccess::make<V>());
                Coder<V>::decodeInto(member.value, path, entry->second);
            } else {
                out.emplace_hint(at, std::move(key), Coder<V>::decode(member.value, path));
            }
        }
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
    static T decode(const JSONValue& value, CodingPath& path) { return T::decode(value, path); }
    static void decodeInto(const JSONValue& value, CodingPath& path,
                           T& out) requires detail::RecordDecodingInPlace<T> {
        T::decodeInto(value, path, out);
    }
    static Json encode(const T& value) { return value.encode(); }
};

// Decoding and encoding of a record from its field declarations (`Record::codingFields()`).
// The object's members are matched to the fields in one pass (members usually come in field
// order, so the next field is tried first); the first member of a name wins. The fields are then
// decoded in their declared order, so the first failing field in that order is the one reported.
// Every field of `out` is written: a record decoded into is the document's record whatever it
// held before.
template <class Record>
void decodeRecordInto(const JSONValue& value, CodingPath& path, Record& out) {
    detail::expectObject(value, path);
    static constexpr auto fields = Record::codingFields();
    static constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    static constexpr auto names = std::apply(
        [](const auto&... field) {
            return std::array<std::string_view, count>{std::string_view(field.member)...};
        },
        fields);
    std::array<std::optional<JSONValue>, count> found;
    std::size_t next = 0;
    for (const auto member : value.members()) {
        // From the field after the last one found, round to it again: absent optional fields
        // are passed over without going back to the first field.
        std::size_t index = count;
        for (std::size_t tried = 0, i = next; tried < count;
             ++tried, i = i + 1 == count ? 0 : i + 1) {
            if (names[i] == member.name) {
                index = i;
                break;
            }
        }
        if (index == count) continue;
        if (!found[index]) found[index].emplace(member.value);
        next = index + 1 == count ? 0 : index + 1;
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                const auto& field = std::get<I>(fields);
                auto& target = out.*(field.pointer);
                using Member = std::remove_cvref_t<decltype(target)>;
                const std::optional<JSONValue>& slot = found[I];
                if constexpr (isOptional<Member>) {
                    if (!slot || slot->isNull()) {
                        target = std::nullopt;
                        return;
                    }
                    detail::PathScope scope(path, field.member);
                    detail::decodePresent(*slot, path, target);
                } else {
                    if (!slot) detail::throwMissing(path, field.member);
                    detail::PathScope scope(path, field.member);
                    detail::decodeValue(*slot, path, target);
                }
            }(),
            ...);
    }
    (std::make_index_sequence<count>{});
}

template <class Record>
Record decodeRecord(const JSONValue& value, CodingPath& path) {
    Record out = FieldAccess::make<Record>();
    decodeRecordInto(value, path, out);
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
T decode(const JSONValue& document) {
    CodingPath path;
    return Coder<T>::decode(document, path);
}

// Reads the bytes with the one strict reader and decodes them. Throws DecodingError.
template <class T>
T decodeDocument(std::string_view bytes) {
    const auto document = platform::foundation::JSONDocument::parse(bytes);
    return decode<T>(document.root());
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
