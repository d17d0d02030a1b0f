/*
 * Turns call arguments into property-list values and back. Scalars, strings and data travel bare;
 * nil, errors and objects travel as dictionaries told apart by a marker key. Decoding is the
 * strict side: input of another shape throws MessageError before a Value exists, while encoding
 * has no failure path of its own. Both directions must change together, since a marker written by
 * one is looked up by the other.
 */
#include "platform/xpc/Value.h"

#include "platform/xpc/detail/MessageError.h"

namespace platform::xpc {

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// The reference points into dict, so it is good only as long as dict is. The form only names the
// argument in the exception text.
const PlistValue& required(const PlistDictionary& dict, std::string_view key,
                           std::string_view form) {
    const PlistValue* value = dict.find(key);
    if (!value) {
        throw MessageError(std::string(form) + " argument without \"" + std::string(key) + "\"");
    }
    return *value;
}

// Each accessor gives null for another type, so the three checks must precede the dereferences in
// the return. Extra keys are ignored.
Error errorFromPlist(const PlistValue& plist) {
    const PlistDictionary* dict = plist.dictionary();
    if (!dict) throw MessageError("\"error\" argument is not a dictionary");
    const PlistValue& domain = required(*dict, "domain", "error");
    const PlistValue& code = required(*dict, "code", "error");
    const PlistValue& description = required(*dict, "description", "error");
    if (!domain.string()) throw MessageError("error domain is not a string");
    if (!code.int64()) throw MessageError("error code is not a 64-bit integer");
    if (!description.string()) throw MessageError("error description is not a string");
    return Error{*domain.string(), *code.int64(), *description.string()};
}

}  // namespace

PlistValue Value::toPlist() const {
    switch (kind()) {
        case ValueKind::nil:
            return PlistDictionary{{"nil", true}};
        case ValueKind::boolean:
            return *boolean();
        case ValueKind::integer:
            return *integer();
        case ValueKind::string:
            return *string();
        case ValueKind::data:
            return *data();
        case ValueKind::error: {
            const Error& e = *error();
            return PlistDictionary{{"error", PlistDictionary{{"domain", e.domain},
                                                             {"code", e.code},
                                                             {"description", e.description}}}};
        }
        case ValueKind::object: {
            const Object& o = *object();
            return PlistDictionary{{"object", o.className}, {"fields", o.fields}};
        }
    }
    // Reached when kind() matches no enumerator, as for a variant left valueless by an exception;
    // it is then sent as nil.
    return PlistDictionary{{"nil", true}};
}

Value Value::fromPlist(const PlistValue& plist) {
    switch (plist.type()) {
        case PlistValue::Type::boolean:
            return Value(*plist.boolean());
        case PlistValue::Type::integer:
            if (auto v = plist.int64()) return Value(*v);
            throw MessageError("integer argument does not fit 64 signed bits");
        case PlistValue::Type::string:
            return Value(*plist.string());
        case PlistValue::Type::data:
            return Value(*plist.data());
        case PlistValue::Type::dictionary:
            // Only dictionaries leave the switch, which is what makes the dereference below valid.
            break;
        default:
            throw MessageError("argument of unsupported type " + std::string(plist.typeName()));
    }

    const PlistDictionary& dict = *plist.dictionary();
    // Counting refuses ambiguous input: {"nil": true, "object": "A"} gives 2 and {"fields": {}}
    // gives 0, and both throw. Exactly one marker also means that once nil and error are ruled out
    // below, the lookup of "object" cannot return null.
    const int markers =
        int(dict.contains("nil")) + int(dict.contains("error")) + int(dict.contains("object"));
    if (markers != 1) {
        throw MessageError(
            "dictionary argument must carry exactly one of \"nil\", \"error\", "
            "\"object\"");
    }
    if (const PlistValue* nil = dict.find("nil")) {
        // The key alone is not enough: {"nil": false} and {"nil": 1} are refused.
        if (!nil->boolean() || !*nil->boolean()) throw MessageError("\"nil\" is not true");
        return Value(Nil{});
    }
    if (const PlistValue* err = dict.find("error")) return Value(errorFromPlist(*err));

    const PlistValue& className = *dict.find("object");
    if (!className.string() || className.string()->empty()) {
        throw MessageError("object argument without a class name");
    }
    const PlistValue& fields = required(dict, "fields", "object");
    if (!fields.dictionary()) throw MessageError("object fields are not a dictionary");
    // The fields are taken over as they are; nothing here checks the values inside them.
    return Value(Object{*className.string(), *fields.dictionary()});
}

std::string_view Value::kindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::nil:
            return "nil";
        case ValueKind::boolean:
            return "BOOL";
        case ValueKind::integer:
            return "integer";
        case ValueKind::string:
            return "string";
        case ValueKind::data:
            return "data";
        case ValueKind::error:
            return "error";
        case ValueKind::object:
            return "object";
    }
    return "?";
}

std::string Value::kindName() const {
    std::string name(kindName(kind()));
    if (const Object* o = object()) name += " " + o->className;
    return name;
}

}  // namespace platform::xpc
