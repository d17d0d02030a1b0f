/*
 * Checks message values against declared argument types and words the first misfit for a log line.
 * argumentMismatch compares the counts, then asks accepts() about the values in order and uses
 * name() to say what was expected.
 */
#include "platform/xpc/ArgumentType.h"

namespace platform::xpc {

// Compares by kind alone, except that an object may also have to match a class name.
bool ArgumentType::accepts(const Value& value) const {
    switch (kind_) {
        case Kind::boolean:
            return value.kind() == ValueKind::boolean;
        case Kind::integer:
            return value.kind() == ValueKind::integer;
        case Kind::string:
            return value.isNil() || value.kind() == ValueKind::string;
        case Kind::data:
            return value.isNil() || value.kind() == ValueKind::data;
        case Kind::error:
            return value.isNil() || value.kind() == ValueKind::error;
        case Kind::object:
            // Nil has to be let through first, because it carries no object whose class could be
            // compared.
            if (value.isNil()) return true;
            if (const Object* o = value.object()) {
                // The class name must match exactly; a type declared without one takes an object
                // of any class.
                return className_.empty() || o->className == className_;
            }
            return false;
    }
    // Reached only if kind_ holds a value outside the enumeration, which then accepts nothing.
    return false;
}

std::string ArgumentType::name() const {
    switch (kind_) {
        case Kind::boolean:
            return "BOOL";
        case Kind::integer:
            return "integer";
        case Kind::string:
            return "string";
        case Kind::data:
            return "data";
        case Kind::error:
            return "error";
        case Kind::object:
            return className_.empty() ? "object" : "object " + className_;
    }
    return "?";
}

std::optional<std::string> argumentMismatch(const std::vector<ArgumentType>& types,
                                            const std::vector<Value>& values) {
    // Checked first, because the loop indexes both lists with the same i.
    if (types.size() != values.size()) {
        return "expected " + std::to_string(types.size()) + " arguments, got " +
               std::to_string(values.size());
    }
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (!types[i].accepts(values[i])) {
            // Arguments are numbered from one: with types boolean and integer and a string as
            // second value, i is 1 and the text starts "argument 2 should be integer, got".
            return "argument " + std::to_string(i + 1) + " should be " + types[i].name() +
                   ", got " + values[i].kindName();
        }
    }
    return std::nullopt;
}

}  // namespace platform::xpc
