// A peer in a process of its own, for the tests that need another executable at the other end.
//
//   xpc_test_peer hold SOCKET        connect to SOCKET, print "connected", wait until it closes
//   xpc_test_peer call SERVICE TEXT  call echoString:reply: of the per-user SERVICE with TEXT and
//                                    print "reply TEXT" or "error CODE"; exit 0 only for a reply
//   xpc_test_peer early SOCKET       connect to SOCKET, send a call at once, before the greeting,
//                                    and print "closed" when the service hangs up, "greeted"
//                                    when it greets instead
//   xpc_test_peer log-lines          make the library log one error line (a service nobody
//                                    serves) and one default-level line (a call of a selector
//                                    the service lacks), then print "done"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/foundation/plist/PropertyList.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/ExportedObject.h"
#include "platform/xpc/Listener.h"
#include "platform/xpc/ListenerDelegate.h"

namespace {

using namespace platform::xpc;

// The tests change this text in a signed copy, which must then fail its signature check.
volatile const char marker[] = "XPC-PEER-MARKER-0";

// A plain stream connection to the socket at `path`, or -1 (said on standard error).
int connectTo(const char* path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::perror("connect");
        ::close(fd);
        return -1;
    }
    return fd;
}

int hold(const char* path) {
    const int fd = connectTo(path);
    if (fd < 0) return 1;
    std::printf("connected\n");
    std::fflush(stdout);
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
    return 0;
}

int early(const char* path) {
    const int fd = connectTo(path);
    if (fd < 0) return 1;
    // {"type": "invoke", ...} by hand: the library itself never sends before the greeting.
    const auto body =
        platform::foundation::PlistValue(
            platform::foundation::PlistDictionary{
                {"type", "invoke"},
                {"id", 1},
                {"selector", "echoString:reply:"},
                {"args",
                 platform::foundation::PlistArray{platform::foundation::PlistValue("early")}},
                {"reply", true}})
            .toBinary();
    const auto n = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> frame = {std::uint8_t(n >> 24), std::uint8_t(n >> 16),
                                       std::uint8_t(n >> 8), std::uint8_t(n)};
    frame.insert(frame.end(), body.begin(), body.end());
    (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char c;
    const ssize_t got = ::read(fd, &c, 1);
    std::printf("%s\n", got > 0 ? "greeted" : "closed");
    std::fflush(stdout);
    return 0;
}

int call(const char* service, const char* text) {
    auto connection = std::make_shared<Connection>(service);
    connection->setRemoteObjectInterface(
        Interface("Echo", {Method{"echoString:reply:",
                                  {ArgumentType::string()},
                                  std::vector<ArgumentType>{ArgumentType::string()}}}));
    connection->resume();
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto once = std::make_shared<std::once_flag>();
    auto settle = [outcome, once](std::string s) {
        std::call_once(*once, [&] { outcome->set_value(std::move(s)); });
    };
    connection
        ->remoteObjectProxyWithErrorHandler(
            [settle](const Error& e) { settle("error " + std::to_string(e.code)); })
        .invoke("echoString:reply:", {Value(text)}, [settle](std::vector<Value> args) {
            settle("reply " + (args[0].string() ? *args[0].string() : std::string("nil")));
        });
    auto future = outcome->get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::printf("timeout\n");
        return 1;
    }
    std::string result = future.get();
    std::printf("%s\n", result.c_str());
    std::fflush(stdout);
    connection->invalidate();
    return result.rfind("reply ", 0) == 0 ? 0 : 1;
}

class Echo : public ExportedObject {
  public:
    void invoke(const std::string&, std::vector<Value> arguments,
                std::optional<ReplyBlock> reply) override {
        if (reply) (*reply)(std::move(arguments));
    }
};

class Accept : public ListenerDelegate {
  public:
    bool shouldAcceptNewConnection(std::shared_ptr<Connection> connection) override {
        connection->setExportedInterface(
            Interface("Echo", {Method{"echoString:reply:",
                                      {ArgumentType::string()},
                                      std::vector<ArgumentType>{ArgumentType::string()}}}));
        connection->setExportedObject(std::make_shared<Echo>());
        connection->resume();
        return true;
    }
};

int logLines() {
    auto gone = std::make_shared<std::promise<void>>();
    auto nobody = std::make_shared<Connection>("test.log-lines.nobody");
    nobody->setInvalidationHandler([gone] { gone->set_value(); });
    nobody->resume();
    if (gone->get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return 1;

    const std::string name = "test.log-lines." + std::to_string(::getpid());
    Listener listener(name);
    listener.setDelegate(std::make_shared<Accept>());
    listener.activate();
    auto client = std::make_shared<Connection>(name);
    client->setRemoteObjectInterface(
        Interface("Echo", {Method{"missing:", {ArgumentType::string()}, std::nullopt},
                           Method{"echoString:reply:",
                                  {ArgumentType::string()},
                                  std::vector<ArgumentType>{ArgumentType::string()}}}));
    client->resume();
    auto replied = std::make_shared<std::promise<void>>();
    auto proxy = client->remoteObjectProxy();
    proxy.invoke("missing:", {Value("x")});
    // Calls are handled in order: once this one is answered, the first was dropped.
    proxy.invoke("echoString:reply:", {Value("y")},
                 [replied](std::vector<Value>) { replied->set_value(); });
    if (replied->get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return 1;
    client->invalidate();
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    (void)marker[0];
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 3) return hold(argv[2]);
    if (mode == "call" && argc == 4) return call(argv[2], argv[3]);
    if (mode == "log-lines") return logLines();
    if (mode == "early" && argc == 3) return early(argv[2]);
    std::fprintf(stderr, "usage: xpc_test_peer hold SOCKET | call SERVICE TEXT\n");
    return 2;
}
