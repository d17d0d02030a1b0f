#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/xpc/Value.h"

namespace platform::xpc {

// The declared type of one argument of a method or of its reply block. Object types (strings,
// data, errors, other objects) also take nil, as object pointers do; BOOL and integers never do.
class ArgumentType {
  public:
    enum class Kind { boolean, integer, string, data, error, object };

    static ArgumentType boolean() { return ArgumentType(Kind::boolean, {}); }
    static ArgumentType integer() { return ArgumentType(Kind::integer, {}); }
    static ArgumentType string() { return ArgumentType(Kind::string, {}); }
    static ArgumentType data() { return ArgumentType(Kind::data, {}); }
    static ArgumentType error() { return ArgumentType(Kind::error, {}); }
    // An empty class name takes an object of any class.
    static ArgumentType object(std::string className = {}) {
        return ArgumentType(Kind::object, std::move(className));
    }

    Kind kind() const { return kind_; }
    const std::string& className() const { return className_; }

    bool accepts(const Value& value) const;
    // "BOOL", "integer", "string", "data", "error", "object" or "object <class>".
    std::string name() const;

    friend bool operator==(const ArgumentType&, const ArgumentType&) = default;

  private:
    ArgumentType(Kind kind, std::string className)
        : kind_(kind), className_(std::move(className)) {}

    Kind kind_;
    std::string className_;
};

// Why the values do not fit the types (count or the first misfit, in words for a log line), or
// nothing when they do.
std::optional<std::string> argumentMismatch(const std::vector<ArgumentType>& types,
                                            const std::vector<Value>& values);

}  // namespace platform::xpc
