// A peer in a process of its own, for the tests that need another executable at the other end.
//
//   xpc_test_peer hold SOCKET        connect to SOCKET, print "connected", wait until it closes
//   xpc_test_peer call SERVICE TEXT  call echoString:reply: of the per-user SERVICE with TEXT and
//                                    print "reply TEXT" or "error CODE"; exit 0 only for a reply

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "platform/xpc/Connection.h"

namespace {

using namespace platform::xpc;

// The tests change this text in a signed copy, which must then fail its signature check.
volatile const char marker[] = "XPC-PEER-MARKER-0";

int hold(const char* path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::perror("connect");
        return 1;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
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

}  // namespace

int main(int argc, char** argv) {
    (void)marker[0];
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 3) return hold(argv[2]);
    if (mode == "call" && argc == 4) return call(argv[2], argv[3]);
    std::fprintf(stderr, "usage: xpc_test_peer hold SOCKET | call SERVICE TEXT\n");
    return 2;
}
