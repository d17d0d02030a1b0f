/*
 * Gives the connection tests their common ground: captured log lines, a private environment,
 * objects and delegates built from functions, and an echo service with a blocking client call.
 * EchoService listens under a name, its delegate equips each new connection with a FunctionObject,
 * and the handlers report through inboxes and Shared; echoClient opens the other end and call
 * turns the asynchronous outcome into a return value. Callbacks hold what they need by shared_ptr,
 * so one that runs late still finds its state. The environment is set during static
 * initialisation, before any connection can read it.
 */
#include "TestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/oslog/LogBackend.h"

namespace xpctest {

using namespace platform::xpc;
namespace fs = std::filesystem;

// ---- LogCollector ----

// The library's lines go to the system log: a backend of ours keeps those of category "xpc".
struct LogCollector::Shared : platform::oslog::LogBackend {
    void write(const platform::oslog::LogEntry& entry) override {
        // Other categories are dropped before the lock is taken, so unrelated logging does not
        // contend with the tests.
        if (entry.category != "xpc") return;
        {
            std::lock_guard lock(mu);
            lines.push_back(entry.message);
            types.push_back(entry.type);
        }
        cv.notify_all();
    }

    mutable std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
    std::vector<platform::oslog::OSLogType> types;
    // The backend that was current before this one. Collectors must be destroyed in reverse order
    // of creation, or an outdated backend would be put back.
    std::shared_ptr<platform::oslog::LogBackend> previous;
};

LogCollector::LogCollector() : shared_(std::make_shared<Shared>()) {
    // Read before setBackend; afterwards the current backend would be this collector itself.
    shared_->previous = platform::oslog::currentBackend();
    platform::oslog::setBackend(shared_);
}

LogCollector::~LogCollector() {
    platform::oslog::setBackend(shared_->previous);
    // What the library said is the first thing to read when a test fails.
    if (::testing::Test::HasFailure()) {
        // lines() returns a copy, so the lock is not held while printing.
        for (const std::string& line : lines())
            std::fprintf(stderr, "  log: %s\n", line.c_str());
    }
}

bool LogCollector::waitFor(const std::vector<std::string>& fragments,
                           std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mu);
    // The condition is also checked before the first wait, so a line logged earlier counts. All
    // fragments must occur in one line, in any order: for "a" and "b", the line "b a" matches, but
    // separate lines "a" and "b" do not.
    return shared_->cv.wait_for(lock, timeout, [&] {
        for (const std::string& line : shared_->lines) {
            bool all = true;
            for (const std::string& f : fragments)
                all = all && line.find(f) != std::string::npos;
            if (all) return true;
        }
        return false;
    });
}

// Looks only at what has arrived so far and does not wait; false says nothing about lines still to
// come.
bool LogCollector::contains(const std::string& fragment) const {
    std::lock_guard lock(shared_->mu);
    for (const std::string& line : shared_->lines) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> LogCollector::lines() const {
    std::lock_guard lock(shared_->mu);
    return shared_->lines;
}

// ---- TempDir ----

const fs::path& xpcRoot() {
    // A local static is built on first use, so the initialiser of environmentReady can call this
    // whatever the order of static initialisation.
    static TempDir root("bm-xpc-test");
    return root.path();
}

namespace {

// Runs before main, so before any test or pool thread exists.
const bool environmentReady = [] {
    ::setenv("BM_XPC_DIR", (xpcRoot() / "system").c_str(), 1);
    ::setenv("BM_XPC_USER_DIR", (xpcRoot() / "user" / "xpc").c_str(), 1);
    // The value carries no information; it exists so that the lambda runs as the initialiser of a
    // namespace-scope variable.
    return true;
}();

}  // namespace

// One atomic counter serves all stems, so concurrent callers get different names: "echo" may give
// "test.echo.0" and a following "log" gives "test.log.1".
std::string uniqueServiceName(const std::string& stem) {
    static std::atomic<int> counter{0};
    (void)environmentReady;
    return "test." + stem + "." + std::to_string(counter.fetch_add(1));
}

// ---- FunctionObject, FunctionDelegate ----

void FunctionObject::on(std::string selector, Function f) {
    // A second registration for the same selector replaces the first.
    std::lock_guard lock(mu_);
    functions_[std::move(selector)] = std::move(f);
}

void FunctionObject::invoke(const std::string& selector, std::vector<Value> arguments,
                            std::optional<ReplyBlock> reply) {
    // The function is copied out under the lock and run without it. A handler may therefore block,
    // as "hold:reply:" does, or call on() itself, without stalling or deadlocking other calls.
    Function f;
    {
        std::lock_guard lock(mu_);
        auto it = functions_.find(selector);
        if (it == functions_.end()) throw std::logic_error("test object has no " + selector);
        f = it->second;
    }
    f(std::move(arguments), std::move(reply));
}

bool FunctionDelegate::shouldAcceptNewConnection(std::shared_ptr<Connection> connection) {
    // The setup runs before the push, so a test that pops a connection from offered finds it
    // already configured. Connections the setup turns down are pushed too.
    const bool accept = setup_(connection);
    offered.push(connection);
    return accept;
}

// ---- Echo ----

Interface echoInterface() {
    using T = ArgumentType;
    // The same list serves as argument and reply types, which is what lets a handler send its
    // arguments back unchanged.
    auto same = [](std::string selector, std::vector<ArgumentType> types) {
        return Method{std::move(selector), types, types};
    };
    return Interface(
        "Echo",
        {
            same("echoBool:reply:", {T::boolean()}),
            same("echoInteger:reply:", {T::integer()}),
            same("echoString:reply:", {T::string()}),
            same("echoData:reply:", {T::data()}),
            same("echoError:reply:", {T::error()}),
            same("echoObject:reply:", {T::object("Thing")}),
            same("echoAll:integer:string:data:error:object:reply:",
                 {T::boolean(), T::integer(), T::string(), T::data(), T::error(), T::object()}),
            same("hold:reply:", {T::string()}),
            same("ignore:reply:", {T::string()}),
            same("replyTwice:reply:", {T::string()}),
            same("replyWrongFirst:reply:", {T::string()}),
            Method{"count:", {T::integer()}, std::nullopt},
        });
}

// State used by both the service and its handlers. mu guards counted, connections and
// releasedOnce; the two counters are atomic because they are updated outside the lock.
struct EchoService::Shared {
    mutable std::mutex mu;
    std::vector<std::int64_t> counted;
    std::vector<std::weak_ptr<Connection>> connections;
    std::promise<void> releasePromise;
    // Must be declared after releasePromise, since members are initialised in order and this one
    // is taken from the promise.
    std::shared_future<void> released = releasePromise.get_future().share();
    // A promise accepts one value only; this flag keeps a second release() from throwing.
    bool releasedOnce = false;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
};

namespace {

// Tracks how many calls of one connection's object run at once.
class InFlight {
  public:
    explicit InFlight(std::atomic<int>& now, std::atomic<int>& max) : now_(now) {
        int n = ++now_;
        int m = max.load();
        // Raises max to n unless it is already that high. A failed exchange reloads m, so the loop
        // ends once another thread has stored an equal or larger value: with n = 2 and m = 1 it
        // stores 2, with n = 1 and m = 2 it does nothing.
        while (n > m && !max.compare_exchange_weak(m, n)) {
        }
    }
    ~InFlight() { --now_; }

  private:
    std::atomic<int>& now_;
};

}  // namespace

EchoService::EchoService(std::string serviceName, ConnectionOptions options)
    : shared_(std::make_shared<Shared>()), listener_(std::move(serviceName), options) {
    // The lambdas capture these copies and not this, so a handler still running after the
    // destructor does not touch a dead EchoService.
    auto shared = shared_;
    auto invalidated = invalidated_;
    auto held = held_;
    delegate_ = std::make_shared<FunctionDelegate>(
        [shared, invalidated, held](const std::shared_ptr<Connection>& c) {
            auto object = std::make_shared<FunctionObject>();
            auto echo = [](std::vector<Value> args, std::optional<ReplyBlock> reply) {
                (*reply)(std::move(args));
            };
            const Interface echo_ = echoInterface();
            for (const Method& m : echo_.methods()) {
                // A prefix test: "echoBool:reply:" gets the echo handler, "hold:reply:" does not.
                // A new method whose selector starts with "echo" needs no handler of its own.
                if (m.selector.rfind("echo", 0) == 0) object->on(m.selector, echo);
            }
            object->on("hold:reply:",
                       [shared, held](std::vector<Value> args, std::optional<ReplyBlock> reply) {
                           // Pushed before waiting, so a test can tell that the call has arrived
                           // and is now blocked.
                           held->push(*args[0].string());
                           // The wait is bounded and its result unused: without a release() the
                           // answer still goes out after kWait.
                           shared->released.wait_for(kWait);
                           (*reply)(std::move(args));
                       });
            object->on("ignore:reply:", [](std::vector<Value>, std::optional<ReplyBlock>) {});
            object->on("replyTwice:reply:",
                       [](std::vector<Value> args, std::optional<ReplyBlock> reply) {
                           (*reply)(args);
                           (*reply)({Value("second")});
                       });
            object->on("replyWrongFirst:reply:",
                       [](std::vector<Value> args, std::optional<ReplyBlock> reply) {
                           // An integer does not match the declared string reply. Catching the
                           // exception lets the handler go on to send a proper answer with the
                           // same block.
                           try {
                               (*reply)({Value(42)});
                           } catch (const std::invalid_argument&) {
                           }
                           (*reply)(std::move(args));
                       });
            object->on("count:", [shared](std::vector<Value> args, std::optional<ReplyBlock>) {
                // Taken before the lock and followed by a yield, so that overlapping calls can be
                // seen. Inside the lock the maximum could never exceed 1.
                InFlight guard(shared->inFlight, shared->maxInFlight);
                std::this_thread::yield();
                std::lock_guard lock(shared->mu);
                shared->counted.push_back(*args[0].integer());
            });
            c->setExportedInterface(echoInterface());
            c->setExportedObject(object);
            // The handler captures the number and not the connection, which would otherwise hold a
            // reference to itself through its own handler.
            const pid_t pid = c->processIdentifier();
            c->setInvalidationHandler([invalidated, pid] { invalidated->push(pid); });
            {
                std::lock_guard lock(shared->mu);
                // Held weakly, so this list does not keep a finished connection alive.
                shared->connections.push_back(c);
            }
            // Comes after the interface, object and handler are set, so that nothing arrives at a
            // half-configured connection.
            c->resume();
            return true;
        });
    // Set before activation, so that the first incoming connection already finds the delegate.
    listener_.setDelegate(delegate_);
    listener_.activate();
}

EchoService::~EchoService() {
    // Stopping the listener comes first, so that new connections do not join while the known ones
    // are being closed.
    listener_.invalidate();
    // Wakes any "hold:reply:" handler, which might otherwise sit out the rest of kWait.
    release();
    // The list is copied so that invalidate() runs without mu, which handlers may need in order to
    // finish.
    std::vector<std::weak_ptr<Connection>> connections;
    {
        std::lock_guard lock(shared_->mu);
        connections = shared_->connections;
    }
    for (auto& weak : connections) {
        if (auto c = weak.lock()) c->invalidate();
    }
}

void EchoService::release() {
    std::lock_guard lock(shared_->mu);
    if (!shared_->releasedOnce) {
        shared_->releasedOnce = true;
        shared_->releasePromise.set_value();
    }
}

std::vector<std::int64_t> EchoService::counted() const {
    std::lock_guard lock(shared_->mu);
    return shared_->counted;
}

int EchoService::maxConcurrentCalls() const {
    // 1 means the "count:" calls never overlapped, and 0 that none ran. Connections of one service
    // share the counter.
    return shared_->maxInFlight.load();
}

std::shared_ptr<Connection> echoClient(const std::string& serviceName, ConnectionOptions options) {
    auto c = std::make_shared<Connection>(serviceName, options);
    c->setRemoteObjectInterface(echoInterface());
    c->resume();
    return c;
}

std::optional<std::vector<Value>> call(const std::shared_ptr<Connection>& connection,
                                       const std::string& selector, std::vector<Value> arguments,
                                       Error* error) {
    struct Outcome {
        std::optional<std::vector<Value>> reply;
        std::optional<Error> error;
    };
    // Shared with both callbacks because pop() can time out; a reply or error that comes later
    // then still has a live inbox to land in.
    auto inbox = std::make_shared<Inbox<Outcome>>();
    auto proxy = connection->remoteObjectProxyWithErrorHandler([inbox](const Error& e) {
        inbox->push(Outcome{std::nullopt, e});
    });
    proxy.invoke(selector, std::move(arguments), [inbox](std::vector<Value> args) {
        inbox->push(Outcome{std::move(args), std::nullopt});
    });
    auto outcome = inbox->pop();
    // On a timeout *error stays as it was, so a caller that must tell the two failures apart
    // should pass in an Error with a known value.
    if (!outcome) return std::nullopt;
    if (outcome->error && error) *error = *outcome->error;
    return outcome->reply;
}

}  // namespace xpctest
