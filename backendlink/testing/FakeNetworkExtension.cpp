/*
 * Plays the network extension inside the test process: a real XPC listener under the name the
 * bridge connects to, with scripted answers. The delegate gives each accepted connection its own
 * exported object, and that object counts register calls and answers, holds or passes on
 * credentials calls. Test threads and XPC calls meet in one Shared block guarded by its mutex, and
 * a condition variable wakes a test that waits for a held reply. Set a handler or holding before
 * the call it is meant for.
 */
#include "backendlink/testing/FakeNetworkExtension.h"

#include "backendlink/LocalAPICredentials.h"
#include "backendlink/NetworkExtensionXPCInterface.h"
#include "backendlink/XPCBridge.h"
#include "platform/xpc/ExportedObject.h"
#include "platform/xpc/ListenerDelegate.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

using platform::xpc::Connection;
using platform::xpc::ReplyBlock;
using platform::xpc::Value;

namespace backendlinktest {

bool waitForXpcLine(const platform::oslog::LogCapture& capture, const std::string& message,
                    platform::oslog::OSLogType type) {
    return bmtest::waitFor([&] {
        for (const auto& e : capture.withMessage(message)) {
            if (e.type == type && e.category == "Xpc") return true;
        }
        return false;
    });
}

// Owned jointly by the fake, its delegate and the exported objects, so a call that comes in while
// the fake is being destroyed still finds valid state. Hold mu for any access.
struct FakeNetworkExtension::Shared {
    mutable std::mutex mu;
    std::condition_variable cv;
    // Without a value, register calls are counted but get no reply.
    std::optional<bool> registerReply;
    std::function<void(ReplyBlock)> credentials;
    bool hold = false;
    std::deque<ReplyBlock> held;
    std::vector<std::shared_ptr<Connection>> connections;
    int registers = 0;
};

namespace {

class Exported final : public platform::xpc::ExportedObject {
  public:
    explicit Exported(std::shared_ptr<FakeNetworkExtension::Shared> shared)
        : shared_(std::move(shared)) {}

    void invoke(const std::string& selector, std::vector<Value>,
                std::optional<ReplyBlock> reply) override;

  private:
    std::shared_ptr<FakeNetworkExtension::Shared> shared_;
};

class Delegate final : public platform::xpc::ListenerDelegate {
  public:
    explicit Delegate(std::shared_ptr<FakeNetworkExtension::Shared> shared)
        : shared_(std::move(shared)) {}

    bool shouldAcceptNewConnection(std::shared_ptr<Connection> connection) override {
        connection->setExportedInterface(networkExtensionXPCInterface());
        connection->setExportedObject(std::make_shared<Exported>(shared_));
        {
            std::lock_guard lock(shared_->mu);
            shared_->connections.push_back(connection);
        }
        connection->resume();
        return true;
    }

  private:
    std::shared_ptr<FakeNetworkExtension::Shared> shared_;
};

}  // namespace

void Exported::invoke(const std::string& selector, std::vector<Value>,
                      std::optional<ReplyBlock> reply) {
    std::unique_lock lock(shared_->mu);
    if (selector == kRegisterSelector) {
        // Counted before the reply goes out, so a test that has seen the effect of the reply also
        // sees the count.
        ++shared_->registers;
        if (shared_->registerReply && reply) (*reply)({Value(*shared_->registerReply)});
    } else if (selector == kLocalAPICredentialsSelector && reply) {
        // Holding takes precedence over the credentials handler, which is then not called at all.
        if (shared_->hold) {
            shared_->held.push_back(*reply);
            shared_->cv.notify_all();
            return;
        }
        // The handler is copied and run without the lock: it is the test's code and may call back
        // into the fake, for instance onCredentials(), which would deadlock on the non-recursive
        // mutex.
        auto handler = shared_->credentials;
        lock.unlock();
        handler(*reply);
    }
}

FakeNetworkExtension::FakeNetworkExtension(std::optional<bool> registerReply)
    : shared_(std::make_shared<Shared>()) {
    netexttest::testXpcDir();
    shared_->registerReply = registerReply;
    shared_->credentials = [](ReplyBlock reply) {
        reply({Value(LocalAPICredentials{"1234", "secret"}.encode())});
    };
    listener_ =
        std::make_unique<platform::xpc::Listener>(std::string(XPCBridge::netExtServiceName));
    listener_->setDelegate(std::make_shared<Delegate>(shared_));
    listener_->activate();
}

FakeNetworkExtension::~FakeNetworkExtension() {
    listener_->invalidate();
    // Taken out under the lock but invalidated after it is released, so that nothing set off by an
    // ending connection runs while mu is held.
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(shared_->mu);
        connections.swap(shared_->connections);
        shared_->held.clear();
    }
    for (auto& c : connections)
        c->invalidate();
}

void FakeNetworkExtension::onCredentials(std::function<void(ReplyBlock)> handler) {
    std::lock_guard lock(shared_->mu);
    shared_->credentials = std::move(handler);
}

void FakeNetworkExtension::holdCredentials() {
    std::lock_guard lock(shared_->mu);
    shared_->hold = true;
}

std::optional<ReplyBlock> FakeNetworkExtension::heldReply(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mu);
    // The predicate is checked first, so a reply that was queued before this call is returned
    // without waiting. Replies leave in order of arrival, oldest first.
    if (!shared_->cv.wait_for(lock, timeout, [&] { return !shared_->held.empty(); })) {
        return std::nullopt;
    }
    ReplyBlock reply = shared_->held.front();
    shared_->held.pop_front();
    return reply;
}

int FakeNetworkExtension::acceptedConnections() const {
    std::lock_guard lock(shared_->mu);
    // Ended connections still count, since entries leave the list only in the destructor.
    return static_cast<int>(shared_->connections.size());
}

int FakeNetworkExtension::registerCalls() const {
    std::lock_guard lock(shared_->mu);
    return shared_->registers;
}

}  // namespace backendlinktest
