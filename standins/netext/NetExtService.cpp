/*
 * Serves the LocalAPI's port and token to XPC clients. The constructor encodes both once as JSON
 * bytes and hands them to a delegate; the delegate gives every accepted connection its own
 * exported object, which shares those bytes and replies to the calls. The answer flag travels the
 * same way, so a silent service still accepts connections and logs calls. Clients can connect only
 * after activate().
 */
#include "standins/netext/NetExtService.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/xpc/Connection.h"
#include "platform/xpc/ExportedObject.h"
#include "platform/xpc/Interface.h"
#include "platform/xpc/ListenerDelegate.h"

using platform::xpc::ArgumentType;
using platform::xpc::Method;
using platform::xpc::Value;

namespace {

// The protocol as the network extension declares it.
platform::xpc::Interface networkExtensionProtocol() {
    // Neither method takes arguments; the second list is the reply's. These types must stay in
    // step with the values that Exported::invoke passes to the reply block.
    return platform::xpc::Interface(
        "NetworkExtensionXPCInterface",
        {Method{"register:", {}, std::vector<ArgumentType>{ArgumentType::boolean()}},
         Method{"localAPICredentials:", {}, std::vector<ArgumentType>{ArgumentType::data()}}});
}

// The object one connection's calls arrive at. It holds the peer's pid only for the log; the
// credentials are shared and never changed.
class Exported final : public platform::xpc::ExportedObject {
  public:
    Exported(std::shared_ptr<const Value::Data> credentials, bool answer, pid_t peer)
        : credentials_(std::move(credentials)), answer_(answer), peer_(peer) {}

    void invoke(const std::string& selector, std::vector<Value>,
                std::optional<platform::xpc::ReplyBlock> reply) override {
        // Logged before the decision to answer, so calls that get no reply show up too.
        std::fprintf(stderr, "bm-netext: %s from pid %d%s\n", selector.c_str(), int(peer_),
                     answer_ ? "" : " (not answering)");
        // A selector other than the two below also ends without a reply.
        if (!answer_ || !reply) return;  // a dropped reply block sends nothing
        if (selector == "register:") {
            (*reply)({Value(true)});
        } else if (selector == "localAPICredentials:") {
            (*reply)({Value(*credentials_)});
        }
    }

  private:
    std::shared_ptr<const Value::Data> credentials_;
    bool answer_;
    pid_t peer_;
};

}  // namespace

// Sets up each incoming connection and accepts all of them, whatever the peer's pid.
class NetExtService::Delegate final : public platform::xpc::ListenerDelegate {
  public:
    Delegate(std::shared_ptr<const Value::Data> credentials, bool answer)
        : credentials_(std::move(credentials)), answer_(answer) {}

    bool shouldAcceptNewConnection(std::shared_ptr<platform::xpc::Connection> connection) override {
        const pid_t pid = connection->processIdentifier();
        connection->setExportedInterface(networkExtensionProtocol());
        connection->setExportedObject(std::make_shared<Exported>(credentials_, answer_, pid));
        // Captures the pid by value and not the connection, so the handler does not hold a
        // reference to the connection it is stored on.
        connection->setInvalidationHandler(
            [pid] { std::fprintf(stderr, "bm-netext: connection from pid %d ended\n", int(pid)); });
        // Comes last, so that the interface, the object and the handler are in place when calls
        // start to be delivered.
        connection->resume();
        return true;
    }

  private:
    std::shared_ptr<const Value::Data> credentials_;
    bool answer_;
};

// The name is copied into serviceName_ before it is moved into listener_; this relies on
// serviceName_ being declared first in the class.
NetExtService::NetExtService(std::string serviceName, std::string port, std::string token,
                             bool answer)
    : serviceName_(serviceName), listener_(std::move(serviceName)) {
    // The ordered variant keeps insertion order, so port "4100" and token "ab" give
    // {"port":"4100","token":"ab"}. The port stays a JSON string.
    nlohmann::ordered_json document;
    document["port"] = std::move(port);
    document["token"] = std::move(token);
    std::string text = document.dump();
    auto credentials = std::make_shared<const Value::Data>(text.begin(), text.end());
    delegate_ = std::make_shared<Delegate>(std::move(credentials), answer);
    listener_.setDelegate(delegate_);
}

// Stops the listener while the delegate still exists.
NetExtService::~NetExtService() {
    listener_.invalidate();
}

void NetExtService::activate() {
    listener_.activate();
}
