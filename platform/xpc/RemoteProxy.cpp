/*
 * Checks a call against the proxy's interface before handing it to the connection, so a misuse
 * found here throws to the caller and nothing is sent. The interface is a shared pointer that may
 * be null, which matches no protocol and makes every call throw.
 */
#include "platform/xpc/RemoteProxy.h"

#include <stdexcept>
#include <string>

#include "platform/xpc/Connection.h"

namespace platform::xpc {

bool RemoteProxy::conformsTo(std::string_view protocolName) const {
    return interface_ && interface_->protocolName() == protocolName;
}

void RemoteProxy::invoke(std::string_view selector, std::vector<Value> arguments,
                         ReplyHandler reply) const {
    if (!connection_) throw std::invalid_argument("proxy without a connection");
    if (!interface_) {
        throw std::invalid_argument("the connection to " + connection_->serviceName() +
                                    " has no remote object interface");
    }
    const Method* method = interface_->method(selector);
    if (!method) {
        throw std::invalid_argument(interface_->protocolName() + " has no method " +
                                    std::string(selector));
    }
    if (auto mismatch = argumentMismatch(method->arguments, arguments)) {
        throw std::invalid_argument(std::string(selector) + ": " + *mismatch);
    }
    // Only this direction is an error: a method with a reply block may be called with an empty
    // reply.
    if (reply && !method->hasReply()) {
        throw std::invalid_argument(std::string(selector) + " takes no reply block");
    }
    connection_->sendInvoke(*method, std::move(arguments), std::move(reply), errorHandler_);
}

}  // namespace platform::xpc
