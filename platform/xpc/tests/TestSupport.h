#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/xpc/Connection.h"
#include "platform/xpc/ExportedObject.h"
#include "platform/xpc/Interface.h"
#include "platform/xpc/Listener.h"
#include "platform/xpc/ListenerDelegate.h"
#include "tests/support/TestSupport.h"

namespace xpctest {

namespace xpc = platform::xpc;

// Generous: CI runs every test binary at once, under sanitizers.
inline constexpr auto kWait = std::chrono::seconds(30);

// A thread-safe queue of events that tests wait on.
template <typename T>
class Inbox {
  public:
    // Notifies under the lock: a waiter that got its item may end the test and destroy the
    // inbox as soon as it holds the lock again, so nothing may touch the inbox after that.
    void push(T value) {
        std::lock_guard lock(mu_);
        items_.push_back(std::move(value));
        cv_.notify_all();
    }

    std::optional<T> pop(std::chrono::milliseconds timeout = kWait) {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    std::size_t size() const {
        std::lock_guard lock(mu_);
        return items_.size();
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<T> items_;
};

// Collects the library's log lines while alive.
class LogCollector {
  public:
    LogCollector();
    ~LogCollector();

    // Waits until a line containing every fragment has been logged.
    bool waitFor(const std::vector<std::string>& fragments,
                 std::chrono::milliseconds timeout = kWait);
    bool contains(const std::string& fragment) const;
    std::vector<std::string> lines() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// A fresh directory, removed with everything in it.
using TempDir = bmtest::TemporaryDirectory;

// Points BM_XPC_DIR and BM_XPC_USER_DIR into one temporary folder for the whole test binary,
// before any test runs, so that no test changes the environment under a running connection.
const std::filesystem::path& xpcRoot();

// A service name unique in this process.
std::string uniqueServiceName(const std::string& stem);

// An exported object made of one function per selector.
class FunctionObject : public xpc::ExportedObject {
  public:
    using Function = std::function<void(std::vector<xpc::Value> arguments,
                                        std::optional<xpc::ReplyBlock> reply)>;

    void on(std::string selector, Function f);
    void invoke(const std::string& selector, std::vector<xpc::Value> arguments,
                std::optional<xpc::ReplyBlock> reply) override;

  private:
    std::mutex mu_;
    std::map<std::string, Function> functions_;
};

// A delegate that hands each new connection to a setup function.
class FunctionDelegate : public xpc::ListenerDelegate {
  public:
    using Setup = std::function<bool(const std::shared_ptr<xpc::Connection>&)>;
    explicit FunctionDelegate(Setup setup) : setup_(std::move(setup)) {}

    bool shouldAcceptNewConnection(std::shared_ptr<xpc::Connection> connection) override;

    Inbox<std::shared_ptr<xpc::Connection>> offered;

  private:
    Setup setup_;
};

// "Echo": every method with a reply answers with its own arguments.
xpc::Interface echoInterface();

// An echo service: a listener whose connections export echoInterface() through an object that
// echoes, plus "hold:reply:" that waits for release() before answering and "count:" that records
// its integers.
class EchoService {
  public:
    explicit EchoService(std::string serviceName,
                         xpc::ConnectionOptions options = xpc::ConnectionOptions::none);
    ~EchoService();

    xpc::Listener& listener() { return listener_; }
    // Each accepted connection, in order.
    Inbox<std::shared_ptr<xpc::Connection>>& accepted() { return delegate_->offered; }
    // Pushed once per accepted connection when its invalidation handler runs.
    Inbox<pid_t>& invalidated() { return *invalidated_; }
    // "hold:reply:" calls that arrived, by their string argument.
    Inbox<std::string>& held() { return *held_; }
    void release();
    std::vector<std::int64_t> counted() const;
    int maxConcurrentCalls() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Inbox<pid_t>> invalidated_ = std::make_shared<Inbox<pid_t>>();
    std::shared_ptr<Inbox<std::string>> held_ = std::make_shared<Inbox<std::string>>();
    std::shared_ptr<FunctionDelegate> delegate_;
    xpc::Listener listener_;
};

// A client connection with echoInterface() as its remote interface, resumed.
std::shared_ptr<xpc::Connection> echoClient(
    const std::string& serviceName, xpc::ConnectionOptions options = xpc::ConnectionOptions::none);

// Calls a method with a reply and waits; nothing when the error handler ran instead (the error is
// stored in *error) or nothing came.
std::optional<std::vector<xpc::Value>> call(const std::shared_ptr<xpc::Connection>& connection,
                                            const std::string& selector,
                                            std::vector<xpc::Value> arguments,
                                            xpc::Error* error = nullptr);

}  // namespace xpctest
