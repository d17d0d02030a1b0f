/*
 * Maps messages to property-list dictionaries and back. The "type" key selects the alternative:
 * encodeMessage writes it from the variant, and decodeMessage reads it first to know which other
 * keys it must demand. Decoding goes through small helpers that throw MessageError at the first
 * missing or mistyped key, so no half-filled message is returned.
 */
#include "platform/xpc/detail/Message.h"

#include "platform/xpc/detail/Log.h"
#include "platform/xpc/detail/MessageError.h"

namespace platform::xpc {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

PlistArray encodeArguments(const std::vector<Value>& arguments) {
    PlistArray out;
    out.reserve(arguments.size());
    for (const Value& v : arguments)
        out.push_back(v.toPlist());
    return out;
}

// The reference points into `dict` and is valid only as long as the dictionary lives and is not
// modified.
const PlistValue& field(const PlistDictionary& dict, std::string_view key) {
    const PlistValue* v = dict.find(key);
    if (!v) throw MessageError("message without \"" + std::string(key) + "\"");
    return *v;
}

std::int64_t idOf(const PlistDictionary& dict) {
    auto id = field(dict, "id").int64();
    // Tests whether there is an integer at all, so an id of 0 is accepted.
    if (!id) throw MessageError("message id is not a 64-bit integer");
    return *id;
}

std::vector<Value> argumentsOf(const PlistDictionary& dict) {
    const PlistArray* args = field(dict, "args").array();
    if (!args) throw MessageError("message args are not an array");
    std::vector<Value> out;
    out.reserve(args->size());
    for (const PlistValue& v : *args)
        out.push_back(Value::fromPlist(v));
    return out;
}

}  // namespace

PlistValue encodeMessage(const Message& message) {
    if (const auto* invoke = std::get_if<InvokeMessage>(&message)) {
        return PlistDictionary{{"type", "invoke"},
                               {"id", invoke->id},
                               {"selector", invoke->selector},
                               {"args", encodeArguments(invoke->arguments)},
                               {"reply", invoke->wantsReply}};
    }
    if (std::holds_alternative<GreetingMessage>(message)) {
        return PlistDictionary{{"type", "greeting"}};
    }
    // Relies on the variant having just three alternatives; a fourth one without its own branch
    // above would make this std::get throw std::bad_variant_access.
    const auto& reply = std::get<ReplyMessage>(message);
    return PlistDictionary{
        {"type", "reply"}, {"id", reply.id}, {"args", encodeArguments(reply.arguments)}};
}

Message decodeMessage(const PlistValue& plist) {
    const PlistDictionary* dict = plist.dictionary();
    if (!dict) throw MessageError("message root is " + std::string(plist.typeName()));
    const std::string* type = field(*dict, "type").string();
    if (!type) throw MessageError("message type is not a string");

    if (*type == "invoke") {
        InvokeMessage m;
        m.id = idOf(*dict);
        const std::string* selector = field(*dict, "selector").string();
        // An empty selector is refused just like one that is missing or not a string.
        if (!selector || selector->empty()) throw MessageError("invoke without a selector");
        m.selector = *selector;
        m.arguments = argumentsOf(*dict);
        const bool* reply = field(*dict, "reply").boolean();
        // Tests the pointer, not the flag: null means another type, while a stored false is a
        // valid answer.
        if (!reply) throw MessageError("invoke reply flag is not a boolean");
        m.wantsReply = *reply;
        return m;
    }
    if (*type == "reply") {
        ReplyMessage m;
        m.id = idOf(*dict);
        m.arguments = argumentsOf(*dict);
        return m;
    }
    if (*type == "greeting") return GreetingMessage{};
    // The type string is the peer's own text, so it is escaped and shortened before it enters the
    // error message.
    throw MessageError("unknown message type \"" + loggable(*type) + "\"");
}

}  // namespace platform::xpc
