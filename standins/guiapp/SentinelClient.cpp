/*
 * Sends the auto-restart setting to a service over one privileged XPC connection, which is opened
 * in the constructor and invalidated in the destructor. Each call takes a proxy from that
 * connection and reduces a connection error or a reply to one string for the caller.
 */
#include "standins/guiapp/SentinelClient.h"

#include "platform/xpc/Interface.h"

using platform::xpc::ArgumentType;
using platform::xpc::Value;

namespace {

platform::xpc::Interface sentinelProtocol() {
    // The selector must match the string passed to invoke in setAutoRestart, and the three
    // argument types must match its values in order.
    return platform::xpc::Interface(
        "SentinelType",
        {platform::xpc::Method{
            "setAutoRestartEnabledWithEnabled:appBundlePath:userName:with:",
            {ArgumentType::boolean(), ArgumentType::string(), ArgumentType::string()},
            std::vector<ArgumentType>{ArgumentType::error()}}});
}

}  // namespace

SentinelClient::SentinelClient()
    : connection_(std::make_shared<platform::xpc::Connection>(
          serviceName, platform::xpc::ConnectionOptions::privileged)) {
    // The interface is set before resume, so messages never flow without it.
    connection_->setRemoteObjectInterface(sentinelProtocol());
    connection_->resume();
}

SentinelClient::~SentinelClient() {
    connection_->invalidate();
}

void SentinelClient::setAutoRestart(bool enabled, const std::string& appBundlePath,
                                    const std::string& userName,
                                    std::function<void(std::string)> done) {
    auto proxy =
        connection_->remoteObjectProxyWithErrorHandler([done](const platform::xpc::Error& error) {
            // Empty text means success to the caller, so an error without a description gets a
            // fixed text.
            done(error.description.empty() ? "connection failed" : error.description);
        });
    proxy.invoke("setAutoRestartEnabledWithEnabled:appBundlePath:userName:with:",
                 {Value(enabled), Value(appBundlePath), Value(userName)},
                 [done](std::vector<Value> reply) {
                     if (!reply.empty() && reply[0].error())
                         done(reply[0].error()->description);
                     else
                         done("");
                 });
}
