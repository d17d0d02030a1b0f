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

using Message = std::variant<InvokeMessage, ReplyMessage>;

foundation::PlistValue encodeMessage(const Message& message);
// Throws MessageError when the dictionary is not a message (unknown type, missing or mistyped
// keys, arguments in no known form). Keys that are not part of the format are ignored.
Message decodeMessage(const foundation::PlistValue& plist);

}  // namespace platform::xpc
