#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/plist/PropertyList.h"
#include "platform/xpc/Value.h"

namespace platform::xpc {

// {"type": "invoke", "id", "selector", "args", "reply"}: a call of a method of the remote object.
struct InvokeMessage {
    std::int64_t id = 0;
    std::string selector;
    std::vector<Value> arguments;
    bool wantsReply = false;

    friend bool operator==(const InvokeMessage&, const InvokeMessage&) = default;
};

// {"type": "reply", "id", "args"}: the call of the reply block of the invoke with that id.
struct ReplyMessage {
    std::int64_t id = 0;
    std::vector<Value> arguments;

    friend bool operator==(const ReplyMessage&, const ReplyMessage&) = default;
};

// {"type": "greeting"}: the first frame on every connection, sent by the listener once it has
// accepted the peer (after the code-signing requirement, when the listener has one). The peer
// sends nothing before it; bytes that arrive before it are refused, so that nothing a process
// wrote before it was verified is ever read.
struct GreetingMessage {
    friend bool operator==(const GreetingMessage&, const GreetingMessage&) = default;
};

using Message = std::variant<InvokeMessage, ReplyMessage, GreetingMessage>;

foundation::PlistValue encodeMessage(const Message& message);
// Throws MessageError when the dictionary is not a message (unknown type, missing or mistyped
// keys, arguments in no known form). Keys that are not part of the format are ignored.
Message decodeMessage(const foundation::PlistValue& plist);

}  // namespace platform::xpc
