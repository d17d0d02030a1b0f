#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xpc/ArgumentType.h"

namespace platform::xpc {

// One method of a protocol. `reply` is present when the method's last argument is a reply block,
// and then holds the types of the block's arguments; `arguments` never counts the block.
struct Method {
    std::string selector;
    std::vector<ArgumentType> arguments;
    std::optional<std::vector<ArgumentType>> reply;

    bool hasReply() const { return reply.has_value(); }
};

// A protocol that one side of a connection exports and the other calls: its name and methods.
class Interface {
  public:
    // Throws std::invalid_argument for an empty protocol name, an empty selector or a selector
    // listed twice.
    Interface(std::string protocolName, std::vector<Method> methods);

    const std::string& protocolName() const { return protocolName_; }
    const std::vector<Method>& methods() const { return methods_; }
    // nullptr when the protocol has no such method.
    const Method* method(std::string_view selector) const;

  private:
    std::string protocolName_;
    std::vector<Method> methods_;
};

}  // namespace platform::xpc
