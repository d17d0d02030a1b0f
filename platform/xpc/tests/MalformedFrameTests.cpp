// Peers that break the wire format lose their own connection and nothing else.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "TestSupport.h"
#include "platform/foundation/plist/PropertyList.h"
#include "platform/posix/UniqueFd.h"
#include "platform/xpc/detail/Frame.h"

namespace {

using namespace platform::xpc;
using namespace xpctest;
using platform::foundation::PlistArray;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;
using Bytes = std::vector<std::uint8_t>;

// Connected, and (unless told otherwise) greeted: the listener speaks first.
platform::posix::UniqueFd rawConnect(const std::filesystem::path& path, bool awaitGreeting = true) {
    platform::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return {};
    if (!awaitGreeting) return fd;
    const std::vector<std::uint8_t> greeting = encodeFrame(GreetingMessage{});
    std::vector<std::uint8_t> got(greeting.size());
    std::size_t n = 0;
    while (n < got.size()) {
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kWait.count() * 1000)) <= 0) return {};
        const ssize_t r = ::recv(fd.get(), got.data() + n, got.size() - n, 0);
        if (r <= 0) return {};
        n += static_cast<std::size_t>(r);
    }
    if (got != greeting) return {};
    return fd;
}

void sendAll(int fd, const Bytes& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;  // the service may already have hung up; that is fine
        off += static_cast<std::size_t>(n);
    }
}

// True when the service closed its end: end of file before the time-out.
bool closedByPeer(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    char buf[256];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
    return false;
}

Bytes header(std::uint32_t n) {
    return {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
}

Bytes frameOf(const Bytes& body) {
    Bytes out = header(static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes plistFrame(const PlistValue& v) {
    return frameOf(v.toBinary());
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    // Keep the first length above the limit, so the service decides without waiting for more.
    out[0] = 0xff;
    return out;
}

struct Case {
    std::string name;
    Bytes bytes;
    // Truncations are only visible once the sender stops sending.
    bool thenStopSending = false;
};

std::vector<Case> cases() {
    const PlistDictionary validInvoke{{"type", "invoke"},
                                      {"id", 1},
                                      {"selector", "echoBool:reply:"},
                                      {"args", PlistArray{PlistValue(true)}},
                                      {"reply", true}};
    PlistDictionary floatArg = validInvoke;
    floatArg.set("args", PlistArray{PlistValue(0.5)});
    const Bytes good = encodeFrame(InvokeMessage{1, "echoBool:reply:", {Value(true)}, true});
    const std::string xml = PlistValue(validInvoke).toXML();
    return {
        {"random bytes", randomBytes(4096, 7)},
        {"huge length", header(0xffffffffu)},
        {"one past the limit", header(maxFrameLength + 1)},
        {"zero length", header(0)},
        {"body that is no plist", frameOf(Bytes(64, 'x'))},
        {"XML plist", frameOf(Bytes(xml.begin(), xml.end()))},
        {"plist with array root", plistFrame(PlistArray{PlistValue("invoke")})},
        {"dictionary that is no message", plistFrame(PlistDictionary{{"hello", "world"}})},
        {"argument of no known form", plistFrame(floatArg)},
        {"truncated header", Bytes(good.begin(), good.begin() + 2), true},
        {"truncated frame", Bytes(good.begin(), good.end() - 3), true},
        {"good frame then garbage",
         [&] {
             Bytes b = good;
             b.insert(b.end(), {0, 0, 0, 4, 'j', 'u', 'n', 'k'});
             return b;
         }()},
    };
}

TEST(MalformedFrames, CloseOnlyThatConnection) {
    LogCollector log;
    EchoService service(uniqueServiceName("malformed"));
    const auto path = service.listener().socketPath();

    // A well-behaved client connected all along keeps its connection.
    auto bystander = echoClient(service.listener().serviceName());
    ASSERT_TRUE(call(bystander, "echoBool:reply:", {Value(true)}));
    ASSERT_TRUE(service.accepted().pop());

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        platform::posix::UniqueFd raw = rawConnect(path);
        ASSERT_TRUE(raw);
        sendAll(raw.get(), c.bytes);
        if (c.thenStopSending) ::shutdown(raw.get(), SHUT_WR);
        EXPECT_TRUE(closedByPeer(raw.get()));
        EXPECT_TRUE(service.accepted().pop());
        EXPECT_TRUE(service.invalidated().pop());  // its invalidation handler ran

        // The listener serves the next good client.
        auto next = echoClient(service.listener().serviceName());
        EXPECT_EQ(call(next, "echoString:reply:", {Value(c.name)}),
                  std::vector<Value>{Value(c.name)});
        ASSERT_TRUE(service.accepted().pop());
        next->invalidate();
        ASSERT_TRUE(service.invalidated().pop());
    }
    EXPECT_TRUE(log.waitFor({"closing the connection", "frame length 4294967295"}));
    EXPECT_TRUE(log.waitFor({"closing the connection", "truncated frame"}));
    EXPECT_TRUE(call(bystander, "echoBool:reply:", {Value(false)}));
    EXPECT_EQ(service.invalidated().size(), 0u);
    bystander->invalidate();
}

// A peer refused over and over costs the log one line a second, with the count of the rest.
TEST(MalformedFrames, RefusalsAreLoggedOnceASecondWithTheirCount) {
    LogCollector log;
    xpc::Listener listener(uniqueServiceName("refusing"));  // no delegate: every peer is refused
    listener.activate();
    for (int i = 0; i < 30; ++i) {
        platform::posix::UniqueFd raw = rawConnect(listener.socketPath(), false);
        ASSERT_TRUE(raw);
        EXPECT_TRUE(closedByPeer(raw.get()));
    }
    EXPECT_TRUE(log.waitFor({"refused peer pid", "no delegate"}));
    ASSERT_TRUE(
        log.waitFor({"more peers of uid " + std::to_string(::geteuid()), "in the last second"}));
    std::size_t lines = 0;
    std::size_t counted = 0;
    for (const std::string& line : log.lines()) {
        if (line.find("refused") == std::string::npos) continue;
        ++lines;
        if (auto at = line.find("refused "); line.find("more peers") != std::string::npos)
            counted += std::stoul(line.substr(at + 8));
        else
            ++counted;
    }
    EXPECT_EQ(counted, 30u);
    EXPECT_LT(lines, 30u);
}

// A frame the service has not read yet must not keep it from serving others, and a peer that
// never finishes its frame holds nothing but its own connection.
TEST(MalformedFrames, AStalledPeerBlocksNobody) {
    EchoService service(uniqueServiceName("stalled"));
    platform::posix::UniqueFd raw = rawConnect(service.listener().socketPath());
    ASSERT_TRUE(raw);
    sendAll(raw.get(), Bytes{0, 0, 1, 0, 'b', 'p'});
    auto client = echoClient(service.listener().serviceName());
    EXPECT_TRUE(call(client, "echoBool:reply:", {Value(true)}));
    client->invalidate();
}

}  // namespace
