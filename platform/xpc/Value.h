#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/plist/PropertyList.h"
#include "platform/xpc/Error.h"

namespace platform::xpc {

// The absent object (nil).
struct Nil {
    friend bool operator==(Nil, Nil) = default;
};

// Any other object, sent as its class name and a dictionary of its fields.
struct Object {
    std::string className;
    foundation::PlistDictionary fields;

    friend bool operator==(const Object&, const Object&) = default;
};

enum class ValueKind { nil, boolean, integer, string, data, error, object };

// One argument of a message or of a reply.
class Value {
  public:
    using Data = std::vector<std::uint8_t>;

    Value() = default;  // nil
    Value(Nil) {}
    Value(bool value) : storage_(value) {}
    // Every integer travels as 64 signed bits.
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T value) : storage_(static_cast<std::int64_t>(value)) {}
    Value(std::string value) : storage_(std::move(value)) {}
    Value(std::string_view value) : storage_(std::string(value)) {}
    Value(const char* value) : storage_(std::string(value)) {}
    Value(Data value) : storage_(std::move(value)) {}
    Value(Error value) : storage_(std::move(value)) {}
    Value(Object value) : storage_(std::move(value)) {}

    ValueKind kind() const { return static_cast<ValueKind>(storage_.index()); }
    bool isNil() const { return kind() == ValueKind::nil; }

    // nullptr when the value is of another kind.
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const Data* data() const { return std::get_if<Data>(&storage_); }
    const Error* error() const { return std::get_if<Error>(&storage_); }
    const Object* object() const { return std::get_if<Object>(&storage_); }

    // The argument's wire form: booleans, integers, strings and data as themselves, nil as
    // {"nil": true}, an error as {"error": {"domain", "code", "description"}}, an object as
    // {"object": class name, "fields": {...}}.
    foundation::PlistValue toPlist() const;
    // Throws MessageError for anything that is not one of those forms.
    static Value fromPlist(const foundation::PlistValue& plist);

    // "nil", "BOOL", "integer", "string", "data", "error", "object <class>": for log lines.
    std::string kindName() const;
    static std::string_view kindName(ValueKind kind);

    friend bool operator==(const Value&, const Value&) = default;

  private:
    // The order matches ValueKind.
    std::variant<Nil, bool, std::int64_t, std::string, Data, Error, Object> storage_;
};

}  // namespace platform::xpc
