// Listener and clients in one process, over real sockets in a temporary directory.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "TestSupport.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/Listener.h"
#include "platform/xpc/detail/Frame.h"

namespace {

using namespace platform::xpc;
using namespace xpctest;
using platform::foundation::PlistDictionary;

// A sample object with a string and an integer property, sent both alone and as the last argument
// of echoAll.
Value thing() {
    return Value(Object{"Thing", PlistDictionary{{"name", "box"}, {"size", 3}}});
}

// The collector is a fixture member, so it is listening before a test body makes its first
// connection and outlives the connections local to that body.
class ConnectionTest : public ::testing::Test {
  protected:
    LogCollector log;
};

// Each value crosses the socket twice, once as an argument and once as the reply, so the
// comparison covers writing and reading in both directions.
TEST_F(ConnectionTest, EveryArgumentKindRoundTrips) {
    EchoService service(uniqueServiceName("kinds"));
    auto client = echoClient(service.listener().serviceName());

    struct Case {
        std::string selector;
        Value value;
    };
    // The values sit at the edges of their kinds: both ends of the 64-bit range, an empty string
    // as distinct from a nil one, text outside ASCII, bytes with embedded zeros and a 512 KiB
    // block. Value() is nil, tried here for strings, data, errors and objects.
    const std::vector<Case> cases = {
        {"echoBool:reply:", Value(true)},
        {"echoBool:reply:", Value(false)},
        {"echoInteger:reply:", Value(std::numeric_limits<std::int64_t>::min())},
        {"echoInteger:reply:", Value(std::numeric_limits<std::int64_t>::max())},
        {"echoString:reply:", Value("")},
        {"echoString:reply:", Value("zwölf Boxkämpfer 🥊")},
        {"echoString:reply:", Value()},
        {"echoData:reply:", Value(Value::Data{0, 0xff, 0, 7})},
        {"echoData:reply:", Value(Value::Data(512 * 1024, 0x5a))},
        {"echoData:reply:", Value()},
        {"echoError:reply:", Value(Error{"SomeDomain", -42, "it broke"})},
        {"echoError:reply:", Value()},
        {"echoObject:reply:", thing()},
        {"echoObject:reply:", Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector + " " + c.value.kindName());
        auto reply = call(client, c.selector, {c.value});
        // This and the size check are ASSERTs because the reply is dereferenced right after; a
        // failed call leaves it empty.
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->size(), 1u);
        EXPECT_EQ(reply->front(), c.value);
    }

    // The order follows the parts of the selector below, and the one reply has to bring back six
    // values in that same order.
    std::vector<Value> all = {
        Value(true), Value(-1), Value("s"), Value(Value::Data{1}), Value(Error{"D", 1, "d"}),
        thing()};
    EXPECT_EQ(call(client, "echoAll:integer:string:data:error:object:reply:", all), all);

    auto accepted = service.accepted().pop();
    ASSERT_TRUE(accepted);
    // Both ends live in this process, so the peer each side reports must be the test itself.
    EXPECT_EQ((*accepted)->processIdentifier(), ::getpid());
    EXPECT_EQ((*accepted)->effectiveUserIdentifier(), ::geteuid());
    EXPECT_EQ(client->processIdentifier(), ::getpid());
    client->invalidate();
}

// These refusals reach the caller as exceptions, not through an error handler: an unknown
// selector, an argument of the wrong kind, a reply handler for a method without a reply, and an
// argument that is too large.
TEST_F(ConnectionTest, ProxiesRefuseCallsTheirInterfaceDoesNotAllow) {
    EchoService service(uniqueServiceName("proxy"));
    auto client = echoClient(service.listener().serviceName());
    RemoteProxy proxy = client->remoteObjectProxy();
    EXPECT_TRUE(proxy.conformsTo("Echo"));
    EXPECT_FALSE(proxy.conformsTo("Other"));
    EXPECT_THROW(proxy.invoke("nope:", {}), std::invalid_argument);
    EXPECT_THROW(proxy.invoke("echoBool:reply:", {Value(1)}), std::invalid_argument);
    EXPECT_THROW(proxy.invoke("count:", {Value(1)}, [](std::vector<Value>) {}),
                 std::invalid_argument);
    // 1 << 20 is 1048576 bytes. The round-trip test gets 524288 bytes through, so the limit lies
    // between the two sizes, and a change to it may need both tests adjusted.
    EXPECT_THROW(proxy.invoke("echoData:reply:", {Value(Value::Data(1u << 20, 0))}),
                 std::invalid_argument);

    // Without a remote interface a proxy can still be had, but it conforms to nothing asked here
    // and refuses the call. This connection is never resumed, so the refusal cannot depend on the
    // service.
    auto bare = std::make_shared<Connection>(service.listener().serviceName());
    EXPECT_FALSE(bare->remoteObjectProxy().conformsTo("Echo"));
    EXPECT_THROW(bare->remoteObjectProxy().invoke("echoBool:reply:", {Value(true)}),
                 std::invalid_argument);
    client->invalidate();
}

// The client believes in methods the service does not have, or has them with other types: the
// service drops each call with a log line and goes on serving the connection.
TEST_F(ConnectionTest, CallsTheExportedInterfaceDoesNotTakeAreDropped) {
    EchoService service(uniqueServiceName("drops"));
    using T = ArgumentType;
    auto client = std::make_shared<Connection>(service.listener().serviceName());
    // The entries up to count: each differ from the service's methods in one way: name, argument
    // type, argument count, a missing reply, an unwanted reply. echoObject:reply: leaves the class
    // open, so that the client's own check lets an Other through, and echoError:reply: is right as
    // it stands, for the call that must still succeed at the end.
    client->setRemoteObjectInterface(Interface(
        "Echo", {
                    Method{"missing:reply:", {T::string()}, std::vector<T>{T::string()}},
                    Method{"echoInteger:reply:", {T::string()}, std::vector<T>{T::integer()}},
                    Method{"echoBool:reply:", {T::boolean(), T::boolean()}, std::vector<T>{}},
                    Method{"echoString:reply:", {T::string()}, std::nullopt},
                    Method{"count:", {T::integer()}, std::vector<T>{}},
                    Method{"echoObject:reply:", {T::object()}, std::vector<T>{T::object()}},
                    Method{"echoError:reply:", {T::error()}, std::vector<T>{T::error()}},
                }));
    client->resume();

    auto errors = std::make_shared<Inbox<Error>>();
    auto replies = std::make_shared<Inbox<std::string>>();
    RemoteProxy proxy =
        client->remoteObjectProxyWithErrorHandler([errors](const Error& e) { errors->push(e); });
    // The strings in logged are the parts of the service's log output that tell why it dropped
    // this call.
    struct Case {
        std::string selector;
        std::vector<Value> arguments;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases = {
        {"missing:reply:", {Value("x")}, {"unknown selector missing:reply:"}},
        {"echoInteger:reply:",
         {Value("7")},
         {"echoInteger:reply:", "should be integer, got string"}},
        {"echoBool:reply:",
         {Value(true), Value(false)},
         {"echoBool:reply:", "expected 1 arguments, got 2"}},
        {"echoString:reply:", {Value("no block")}, {"echoString:reply:", "takes a reply block"}},
        {"count:", {Value(1)}, {"count:", "takes no reply block"}},
        {"echoObject:reply:", {Value(Object{"Other", {}})}, {"echoObject:reply:", "object Other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // m is a pointer obtained from this copy of the interface, so the copy is kept in a
        // variable for the whole iteration.
        const std::optional<Interface> remote = client->remoteObjectInterface();
        const Method* m = remote->method(c.selector);
        // The client's own declaration decides whether a handler goes along, since the proxy
        // throws when a handler is given for a method declared without a reply.
        if (m->hasReply()) {
            proxy.invoke(c.selector, c.arguments,
                         [replies, s = c.selector](std::vector<Value>) { replies->push(s); });
        } else {
            proxy.invoke(c.selector, c.arguments);
        }
        // Waiting here means that the service has dealt with this call before the next one is
        // sent, so each log line can be matched to its case.
        EXPECT_TRUE(log.waitFor(c.logged));
    }

    // Still the same connection, still served.
    Error err;
    auto reply = call(client, "echoError:reply:", {Value(Error{"D", 2, "x"})}, &err);
    ASSERT_TRUE(reply) << err.description;
    // One accepted connection and no invalidation show that the good call used the connection that
    // had carried the bad ones, and not a fresh one.
    EXPECT_EQ(service.accepted().size(), 1u);
    EXPECT_EQ(service.invalidated().size(), 0u);
    EXPECT_EQ(replies->size(), 0u);
    EXPECT_EQ(service.counted().size(), 0u);

    // The dropped calls that wait for a reply still count as pending: invalidation fails them,
    // each once, and their reply handlers never run.
    client->invalidate();
    // Six calls were dropped but only five fail here. echoString:reply: was declared with
    // std::nullopt, so it waits for nothing, whereas the empty vectors of echoBool:reply: and
    // count: declare a reply without values, which does count as pending.
    for (int i = 0; i < 5; ++i) {
        auto e = errors->pop();
        ASSERT_TRUE(e) << i;
        EXPECT_EQ(e->domain, connectionErrorDomain);
        EXPECT_EQ(e->code, connectionInvalidCode);
    }
    // A sixth error would mean that some call failed twice. Absence gives no signal to wait for,
    // hence the short fixed wait.
    EXPECT_FALSE(errors->pop(std::chrono::milliseconds(100)));
    EXPECT_EQ(replies->size(), 0u);
}

TEST_F(ConnectionTest, ReplyBlocksSendAtMostOnce) {
    EchoService service(uniqueServiceName("reply"));
    auto client = echoClient(service.listener().serviceName());

    // The method tries to send two replies; the caller must get the first, and the check of the
    // log further down covers the second.
    EXPECT_EQ(call(client, "replyTwice:reply:", {Value("first")}),
              std::vector<Value>{Value("first")});
    // A reply block that was refused its wrong values is still unused and sends the right ones.
    EXPECT_EQ(call(client, "replyWrongFirst:reply:", {Value("right")}),
              std::vector<Value>{Value("right")});

    // A dropped reply block sends nothing: the reply handler never runs, the error handler runs
    // when the connection goes.
    auto outcome = std::make_shared<Inbox<std::string>>();
    // The two handlers push different words into one inbox, so the test can tell which ran and, by
    // the size, whether either ran too early.
    client->remoteObjectProxyWithErrorHandler([outcome](const Error&) { outcome->push("error"); })
        .invoke("ignore:reply:", {Value("x")},
                [outcome](std::vector<Value>) { outcome->push("reply"); });
    // Messages on one connection are handled in order, so a second reply to replyTwice or a reply
    // to ignore would have arrived before this one.
    EXPECT_TRUE(call(client, "echoBool:reply:", {Value(true)}));
    // A second reply would carry an id the client no longer waits for. A plain look at the log is
    // enough, because the answered call above came after any such reply.
    EXPECT_FALSE(log.contains("unknown message id"));
    EXPECT_EQ(outcome->size(), 0u);
    client->invalidate();
    EXPECT_EQ(outcome->pop(), "error");
}

// The exported object answers from a new thread after its own method has returned, so the reply
// block has to work beyond the call and away from the thread that received it.
TEST_F(ConnectionTest, RepliesMayComeLaterFromAnyThread) {
    const std::string name = uniqueServiceName("later");
    Listener listener(name);
    std::vector<std::thread> repliers;
    std::mutex mu;
    auto delegate = std::make_shared<FunctionDelegate>([&](const std::shared_ptr<Connection>& c) {
        auto object = std::make_shared<FunctionObject>();
        object->on("echoString:reply:", [&](std::vector<Value> args, std::optional<ReplyBlock> r) {
            // The vector is filled on the thread that runs the call and joined on the test's
            // thread, so both sides take the lock.
            std::lock_guard lock(mu);
            repliers.emplace_back([args, r] { (*r)(args); });
        });
        c->setExportedInterface(echoInterface());
        c->setExportedObject(object);
        c->resume();
        return true;
    });
    listener.setDelegate(delegate);
    listener.activate();
    auto client = echoClient(name);
    EXPECT_EQ(call(client, "echoString:reply:", {Value("async")}),
              std::vector<Value>{Value("async")});
    client->invalidate();
    listener.invalidate();
    std::lock_guard lock(mu);
    // Destroying a thread that is still joinable ends the process, so the repliers are joined
    // before the vector goes out of scope.
    for (auto& t : repliers)
        t.join();
}

TEST_F(ConnectionTest, ListenerSideIsInvalidatedOnceWhenThePeerCloses) {
    EchoService service(uniqueServiceName("peerclose"));
    auto client = echoClient(service.listener().serviceName());
    auto clientInvalidations = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<Inbox<int>>();
    // The handler pushes its running count: the first run gives 1, and a second run would give 2
    // and also show in the counter checked at the end.
    client->setInvalidationHandler(
        [clientInvalidations, done] { done->push(++*clientInvalidations); });
    ASSERT_TRUE(call(client, "echoBool:reply:", {Value(true)}));

    // Invalidating twice is deliberate: the second call must not run the handler again.
    client->invalidate();
    client->invalidate();
    EXPECT_EQ(service.invalidated().pop(), ::getpid());
    EXPECT_EQ(done->pop(), 1);
    EXPECT_TRUE(client->isInvalidated());

    // Afterwards nothing runs again, and sends fail at once.
    Error err;
    // A connection invalidated by its owner is finished. It does not connect again for a new call,
    // unlike one that was merely interrupted.
    EXPECT_FALSE(call(client, "echoBool:reply:", {Value(true)}, &err));
    EXPECT_EQ(err.code, connectionInvalidCode);
    EXPECT_FALSE(service.invalidated().pop(std::chrono::milliseconds(100)));
    EXPECT_EQ(clientInvalidations->load(), 1);
}

TEST_F(ConnectionTest, ClientIsInterruptedWhenTheServiceDropsItAndReconnects) {
    EchoService service(uniqueServiceName("interrupt"));
    auto client = echoClient(service.listener().serviceName());
    auto interruptions = std::make_shared<Inbox<int>>();
    auto invalidations = std::make_shared<Inbox<int>>();
    client->setInterruptionHandler([interruptions] { interruptions->push(1); });
    client->setInvalidationHandler([invalidations] { invalidations->push(1); });

    // A call in flight when the peer goes fails through its error handler, never its reply.
    auto outcome = std::make_shared<Inbox<std::string>>();
    client
        ->remoteObjectProxyWithErrorHandler([outcome](const Error& e) {
            // Any other code is reported by its description, so a wrong outcome explains itself
            // when the comparison below fails.
            outcome->push(e.code == connectionInterruptedCode ? "interrupted" : e.description);
        })
        .invoke("ignore:reply:", {Value("never answered")},
                [outcome](std::vector<Value>) { outcome->push("reply"); });
    auto first = service.accepted().pop();
    ASSERT_TRUE(first);
    // Calls are handled in order, so this answer proves that the ignored call has reached the
    // service and is pending when the connection is cut.
    ASSERT_TRUE(call(client, "echoBool:reply:", {Value(true)}));

    (*first)->invalidate();
    // Invalidating the service's end runs the invalidation handler there too, while the client
    // sees the same event as an interruption.
    EXPECT_EQ(service.invalidated().pop(), ::getpid());
    EXPECT_EQ(outcome->pop(), "interrupted");
    EXPECT_TRUE(interruptions->pop());

    // The next message connects again: a second connection at the service.
    EXPECT_EQ(call(client, "echoString:reply:", {Value("again")}),
              std::vector<Value>{Value("again")});
    // The first connection was already taken out of this inbox, so a further entry can only be the
    // new one.
    EXPECT_TRUE(service.accepted().pop());
    EXPECT_FALSE(client->isInvalidated());
    // An interruption must leave the client usable: its invalidation handler has not run, and the
    // failed call has reported nothing beyond its one error.
    EXPECT_EQ(invalidations->size(), 0u);
    EXPECT_EQ(outcome->size(), 0u);
    client->invalidate();
    EXPECT_TRUE(invalidations->pop());
}

// Where nobody serves the name the connection becomes invalid, not interrupted, so waiting or
// calling again on it does not help.
TEST_F(ConnectionTest, AbsentServiceFailsCallsAndInvalidates) {
    auto client = std::make_shared<Connection>(uniqueServiceName("absent"));
    client->setRemoteObjectInterface(echoInterface());
    auto invalidations = std::make_shared<Inbox<int>>();
    client->setInvalidationHandler([invalidations] { invalidations->push(1); });
    client->resume();
    Error err;
    EXPECT_FALSE(call(client, "echoBool:reply:", {Value(true)}, &err));
    EXPECT_EQ(err.domain, connectionErrorDomain);
    EXPECT_EQ(err.code, connectionInvalidCode);
    // The description has to name the service, so that a caller with several connections can tell
    // which one was missing.
    EXPECT_NE(err.description.find(client->serviceName()), std::string::npos);
    EXPECT_TRUE(invalidations->pop());
    EXPECT_TRUE(client->isInvalidated());
    EXPECT_TRUE(log.waitFor({client->serviceName(), "cannot connect"}));
}

TEST_F(ConnectionTest, PrivilegedAndUserServicesLiveApart) {
    EchoService system(uniqueServiceName("system"), ConnectionOptions::privileged);
    EchoService user(uniqueServiceName("user"));

    struct stat st {};
    ASSERT_EQ(::stat(system.listener().socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Masking with 0777 drops the file type bits that st_mode also holds. The privileged socket is
    // open to other users, who must be able to reach a system service, whereas the per-user one
    // below is for its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(system.listener().socketPath().parent_path(), xpcRoot() / "system");
    ASSERT_EQ(::stat(user.listener().socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(user.listener().socketPath().parent_path(), xpcRoot() / "user/xpc");

    EXPECT_TRUE(call(echoClient(system.listener().serviceName(), ConnectionOptions::privileged),
                     "echoBool:reply:", {Value(true)}));
    EXPECT_TRUE(call(echoClient(user.listener().serviceName()), "echoBool:reply:", {Value(true)}));
    // Asked for in the wrong place, a service is absent.
    Error err;
    // The service is running, but the default options look for its name in the user directory,
    // where there is no such socket.
    EXPECT_FALSE(
        call(echoClient(system.listener().serviceName()), "echoBool:reply:", {Value(true)}, &err));
    EXPECT_EQ(err.code, connectionInvalidCode);
}

// Repeats the per-user path the library works out under the test root, so that tests can place or
// look for files without a listener. It must change together with that layout.
std::filesystem::path userSocket(const std::string& name) {
    return xpcRoot() / "user/xpc" / name;
}

TEST_F(ConnectionTest, ListenersReplaceStaleSocketsOnly) {
    const std::string stale = uniqueServiceName("stale");
    {
        // A listener that died without cleaning up leaves its socket file behind.
        std::filesystem::create_directories(userSocket(stale).parent_path());
        // Closing a bound Unix socket does not remove its file. When this block ends the path
        // therefore remains with nobody behind it, as after a crash.
        platform::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, userSocket(stale).c_str());
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(userSocket(stale)));
    EchoService revived(stale);
    EXPECT_TRUE(call(echoClient(stale), "echoBool:reply:", {Value(true)}));

    // A live one stays, and so does a file of another kind.
    Listener second(stale);
    // The name is the one revived is serving. The call after this shows that the failed attempt
    // left the live socket file in place, since a new client has to find the service through it.
    EXPECT_THROW(second.activate(), ListenerError);
    EXPECT_TRUE(call(echoClient(stale), "echoBool:reply:", {Value(true)}));

    // The stream is a temporary, so the text is flushed and the file closed before the listener
    // looks at the path.
    const std::string blocked = uniqueServiceName("blocked");
    { std::ofstream(userSocket(blocked)) << "precious"; }
    Listener third(blocked);
    // A regular file is no leftover of a listener but someone's data, so activation must fail and
    // the content must survive, as read back below.
    EXPECT_THROW(third.activate(), ListenerError);
    std::ifstream in(userSocket(blocked));
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
}

// The listener speaks first: a client sends nothing before the greeting, and a service that sends
// anything else first breaks the wire format.
TEST_F(ConnectionTest, AClientWaitsForTheGreetingAndRefusesAServiceThatSpeaksOutOfTurn) {
    const std::string name = uniqueServiceName("greeting");
    // The service here is a bare socket, so that the test controls each byte sent; no Listener is
    // there to create the directory.
    std::filesystem::create_directories(userSocket(name).parent_path());
    platform::posix::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, userSocket(name).c_str());
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(listening.get(), 4), 0);
    // Tells whether anything happens on the socket within ms milliseconds. poll reports a hang-up
    // as well, so a client that closed early would also count as readable.
    auto readable = [](int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    };
    // Reads one whole frame: a four-byte length, high byte first, then that many bytes of body. A
    // header of 0 0 1 44 announces 256 + 44 = 300 bytes. MSG_WAITALL is needed because a stream
    // may deliver a frame in pieces.
    auto readFrame = [](int fd) {
        std::array<std::uint8_t, frameHeaderSize> header{};
        EXPECT_EQ(::recv(fd, header.data(), header.size(), MSG_WAITALL), 4);
        std::vector<std::uint8_t> body(frameLength(header));
        EXPECT_EQ(::recv(fd, body.data(), body.size(), MSG_WAITALL),
                  static_cast<ssize_t>(body.size()));
        return decodeFrameBody(body);
    };
    // An ASSERT needs a function returning void, and a failure leaves only this lambda, not the
    // test.
    auto send = [](int fd, const std::vector<std::uint8_t>& frame) {
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frame.size()));
    };

    // The handlers hold this by reference, so it is declared before the clients, which are then
    // destroyed first.
    Inbox<std::string> outcome;
    // A client that calls at once: its call waits for the greeting.
    auto callingClient = [&] {
        auto c = echoClient(name);
        c->remoteObjectProxyWithErrorHandler([&](const Error& e) {
             outcome.push("error " + std::to_string(e.code));
         }).invoke("echoBool:reply:", {Value(true)}, [&](std::vector<Value>) {
            outcome.push("reply");
        });
        return c;
    };
    auto client = callingClient();
    // The accept blocks until the client has connected, so the silence measured next is that of a
    // client already able to send.
    platform::posix::UniqueFd served(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(served);
    EXPECT_FALSE(readable(served.get(), 300)) << "the client spoke before it was greeted";
    send(served.get(), encodeFrame(GreetingMessage{}));
    const Message call = readFrame(served.get());
    ASSERT_TRUE(std::holds_alternative<InvokeMessage>(call));
    // The reply must repeat the id of the call just read, since that is how the client finds the
    // waiting handler.
    send(served.get(), encodeFrame(ReplyMessage{std::get<InvokeMessage>(call).id, {Value(true)}}));
    EXPECT_EQ(outcome.pop(), "reply");
    client->invalidate();

    auto second = callingClient();
    platform::posix::UniqueFd rude(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(rude);
    // The frame itself is well formed, so it is its place ahead of the greeting that makes the
    // client refuse the service.
    send(rude.get(), encodeFrame(ReplyMessage{1, {Value(true)}}));
    // The waiting call fails with the invalid code, so a breach of the protocol ends the
    // connection for good instead of leading to another attempt.
    EXPECT_EQ(outcome.pop(), "error " + std::to_string(connectionInvalidCode));
    EXPECT_TRUE(log.waitFor({"closing the connection", "before its greeting"}));
}

TEST_F(ConnectionTest, InvalidatedListenerAcceptsNoMoreButItsConnectionsLiveOn) {
    EchoService service(uniqueServiceName("stop"));
    const std::string name = service.listener().serviceName();
    auto early = echoClient(name);
    // The answer proves that this peer was accepted before the listener stops; otherwise it might
    // still be waiting to be accepted.
    ASSERT_TRUE(call(early, "echoBool:reply:", {Value(true)}));

    service.listener().invalidate();
    // The socket file goes with the listener, so new clients find the service absent, while the
    // accepted connection no longer needs the path.
    EXPECT_FALSE(std::filesystem::exists(userSocket(name)));
    Error err;
    EXPECT_FALSE(call(echoClient(name), "echoBool:reply:", {Value(true)}, &err));
    EXPECT_EQ(err.code, connectionInvalidCode);
    EXPECT_TRUE(call(early, "echoString:reply:", {Value("still here")}));
    early->invalidate();
}

TEST_F(ConnectionTest, CallsOfOneConnectionRunOneAtATimeInOrder) {
    EchoService service(uniqueServiceName("order"));
    auto client = echoClient(service.listener().serviceName());
    RemoteProxy proxy = client->remoteObjectProxy();
    constexpr int n = 300;
    // Nothing waits between the calls, so they can pile up at the service, where a queue that
    // reordered or overlapped them would be noticed.
    for (int i = 0; i < n; ++i)
        proxy.invoke("count:", {Value(i)});
    // The invalidation handler is serialised with the calls too: when it has run, all have.
    client->invalidate();
    // The counts may be read only after this, because calls sent before the invalidation can still
    // be running until then.
    ASSERT_TRUE(service.invalidated().pop());
    std::vector<std::int64_t> counted = service.counted();
    ASSERT_EQ(counted.size(), std::size_t(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(counted[i], i);
    // The right order alone would not rule out overlapping calls, so the service's highest number
    // of calls running at once is checked too.
    EXPECT_EQ(service.maxConcurrentCalls(), 1);
}

TEST_F(ConnectionTest, ABlockedConnectionHoldsUpNeitherOthersNorTheListener) {
    EchoService service(uniqueServiceName("blocking"));
    const std::string name = service.listener().serviceName();
    auto stuck = echoClient(name);
    auto stuckReply = std::make_shared<Inbox<std::vector<Value>>>();
    stuck->remoteObjectProxy().invoke("hold:reply:", {Value("wait")},
                                      [stuckReply](std::vector<Value> a) { stuckReply->push(a); });
    // Returns once the call is inside the service's method. Without this wait the other clients
    // might be served before anything was blocked, and the test would prove nothing.
    ASSERT_EQ(service.held().pop(), "wait");

    // While that connection's queue waits, new peers are accepted and served.
    for (int i = 0; i < 3; ++i) {
        auto other = echoClient(name);
        EXPECT_EQ(call(other, "echoInteger:reply:", {Value(i)}), std::vector<Value>{Value(i)});
        other->invalidate();
    }
    EXPECT_EQ(stuckReply->size(), 0u);
    // The held call is let go only after the others were answered, and its reply must still
    // arrive.
    service.release();
    EXPECT_EQ(stuckReply->pop(), std::vector<Value>{Value("wait")});
    stuck->invalidate();
}

TEST_F(ConnectionTest, RefusedPeersAreClosedWithoutAWord) {
    const std::string name = uniqueServiceName("refuse");
    Listener listener(name);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto delegate =
        std::make_shared<FunctionDelegate>([calls](const std::shared_ptr<Connection>& c) {
            // The connection gets a working object although it is then refused, so a call that
            // slipped through would be counted.
            auto object = std::make_shared<FunctionObject>();
            object->on("echoBool:reply:",
                       [calls](std::vector<Value>, std::optional<ReplyBlock>) { ++*calls; });
            c->setExportedInterface(echoInterface());
            c->setExportedObject(object);
            return false;
        });
    listener.setDelegate(delegate);
    listener.activate();

    auto client = echoClient(name);
    Error err;
    EXPECT_FALSE(call(client, "echoBool:reply:", {Value(true)}, &err));
    // Interrupted, not invalid: the socket was there and the connection was made, and the listener
    // then closed it.
    EXPECT_EQ(err.code, connectionInterruptedCode);
    EXPECT_TRUE(delegate->offered.pop());
    EXPECT_EQ(calls->load(), 0);
    client->invalidate();
}

TEST_F(ConnectionTest, AnUnparsableRequirementRefusesEveryPeer) {
    const std::string name = uniqueServiceName("requirement");
    Listener listener(name);
    // This delegate would accept anyone, so a refusal has to come from the requirement.
    auto delegate = std::make_shared<FunctionDelegate>([](const std::shared_ptr<Connection>& c) {
        c->resume();
        return true;
    });
    listener.setDelegate(delegate);
    listener.setConnectionCodeSigningRequirement("anchor apple generic and frobnicate the peer");
    listener.activate();

    // readlink does not terminate its result. The zeroed buffer and the one byte held back make it
    // a proper string.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The second round shows that the broken requirement goes on refusing peers and is not
    // forgotten after the first.
    for (int i = 0; i < 2; ++i) {
        auto client = echoClient(name);
        Error err;
        EXPECT_FALSE(call(client, "echoBool:reply:", {Value(true)}, &err));
        EXPECT_EQ(err.code, connectionInterruptedCode);
        client->invalidate();
    }
    // The check saw this process and its own executable.
    EXPECT_TRUE(log.waitFor({name, "refused peer pid " + std::to_string(::getpid()), self}));
    // The requirement is checked before the delegate is asked, so a refused peer is never offered
    // to it.
    EXPECT_EQ(delegate->offered.size(), 0u);
}

TEST_F(ConnectionTest, BothEndsCanExportAndCall) {
    const std::string name = uniqueServiceName("both");
    // The two interfaces cross over: the client exports this one, which is the service's remote
    // interface, and the echo interface goes the other way.
    Interface gui("GUI", {Method{"poke:reply:",
                                 {ArgumentType::string()},
                                 std::vector<ArgumentType>{ArgumentType::string()}}});
    auto fromClient = std::make_shared<Inbox<std::vector<Value>>>();
    auto current = std::make_shared<Inbox<bool>>();
    Listener listener(name);
    auto delegate = std::make_shared<FunctionDelegate>([&, fromClient, current](
                                                           const std::shared_ptr<Connection>& c) {
        auto object = std::make_shared<FunctionObject>();
        // The connection owns the exported object, and the object owns this handler. A strong
        // pointer here would close a circle and keep them all alive.
        std::weak_ptr<Connection> weak = c;
        object->on("echoString:reply:",
                   [weak, current](std::vector<Value> a, std::optional<ReplyBlock> r) {
                       current->push(Connection::current() == weak.lock());
                       (*r)(a);
                   });
        c->setExportedInterface(echoInterface());
        c->setExportedObject(object);
        c->setRemoteObjectInterface(gui);
        // The interfaces and the object are set before this, as the peer's calls may arrive once
        // the connection is resumed.
        c->resume();
        // The service calls back into the client over the same connection.
        c->remoteObjectProxy().invoke("poke:reply:", {Value("hello client")},
                                      [fromClient](std::vector<Value> a) { fromClient->push(a); });
        return true;
    });
    listener.setDelegate(delegate);
    listener.activate();

    auto client = std::make_shared<Connection>(name);
    auto clientObject = std::make_shared<FunctionObject>();
    clientObject->on("poke:reply:", [](std::vector<Value> a, std::optional<ReplyBlock> r) {
        (*r)({Value("client got " + *a[0].string())});
    });
    client->setExportedInterface(gui);
    client->setExportedObject(clientObject);
    client->setRemoteObjectInterface(echoInterface());
    client->resume();

    EXPECT_EQ(call(client, "echoString:reply:", {Value("x")}), std::vector<Value>{Value("x")});
    EXPECT_EQ(current->pop(), true);
    // The text has gone from the service to the client, got its prefix there and come back as a
    // reply over the connection the client opened.
    EXPECT_EQ(fromClient->pop(), std::vector<Value>{Value("client got hello client")});
    // The current connection is set for the handler of a call; here on the test's thread, outside
    // any handler, there is none.
    EXPECT_EQ(Connection::current(), nullptr);
    client->invalidate();
}

TEST_F(ConnectionTest, ManyThreadsOnManyConnections) {
    EchoService service(uniqueServiceName("stress"));
    const std::string name = service.listener().serviceName();
    constexpr int clients = 4, threadsPerClient = 4, callsPerThread = 40;
    std::vector<std::shared_ptr<Connection>> connections;
    for (int i = 0; i < clients; ++i)
        connections.push_back(echoClient(name));

    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        for (int t = 0; t < threadsPerClient; ++t) {
            threads.emplace_back([&, c, t] {
                for (int i = 0; i < callsPerThread; ++i) {
                    // Gives each call a number of its own, so a reply handed to the wrong caller
                    // is noticed. Client 2, thread 3, call 7 gives (2 * 1000 + 3) * 1000 + 7 =
                    // 2003007.
                    const std::int64_t v = (c * 1000 + t) * 1000 + i;
                    if (call(connections[c], "echoInteger:reply:", {Value(v)}) ==
                        std::vector<Value>{Value(v)}) {
                        ++good;
                    }
                }
            });
        }
    }
    // Meanwhile another connection comes and goes repeatedly.
    for (int i = 0; i < 20; ++i) {
        // These connections close right after a call that takes no reply, so accepting and closing
        // overlap with the traffic of the others.
        auto c = echoClient(name);
        c->remoteObjectProxy().invoke("count:", {Value(i)});
        c->invalidate();
    }
    // The threads use the connections and the counter by reference, so they must end before the
    // total is read and the connections are invalidated.
    for (auto& t : threads)
        t.join();
    // 4 clients * 4 threads * 40 calls make 640 right answers; a lost or mixed-up reply lowers the
    // count.
    EXPECT_EQ(good.load(), clients * threadsPerClient * callsPerThread);
    for (auto& c : connections)
        c->invalidate();
}

}  // namespace
