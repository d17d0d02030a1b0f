#pragma once
// Frames of the XPC wire format written and read by hand, for the daemon's test peers: they play
// peers that do what our own connections never would.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/plist/PropertyList.h"

namespace peerframes {

using Bytes = std::vector<std::uint8_t>;
using platform::foundation::PlistArray;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;

inline int connectTo(const std::string& path, bool closeOnExec = true) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | (closeOnExec ? SOCK_CLOEXEC : 0), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline Bytes header(std::uint32_t n) {
    return {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
}

inline Bytes frameOf(const PlistValue& message) {
    const Bytes body = message.toBinary();
    // Sized once and filled: g++ 12 at -O2 reports a false -Warray-bounds for an insert after
    // the four header bytes.
    Bytes out(4 + body.size());
    const Bytes length = header(static_cast<std::uint32_t>(body.size()));
    std::copy(length.begin(), length.end(), out.begin());
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

// The daemon's one method, with a reply block.
inline Bytes setAutoRestartFrame(bool enabled, const std::string& path, const std::string& user,
                                 std::int64_t id = 1) {
    return frameOf(PlistDictionary{
        {"type", "invoke"},
        {"id", id},
        {"selector", "setAutoRestartEnabledWithEnabled:appBundlePath:userName:with:"},
        {"args", PlistArray{PlistValue(enabled), PlistValue(path), PlistValue(user)}},
        {"reply", true}});
}

inline bool sendAll(int fd, const Bytes& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly n bytes; false on end of file, error or time-out.
inline bool readExactly(int fd, std::uint8_t* into, std::size_t n, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t r = ::recv(fd, into + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// The next frame's message type ("greeting", "reply", ...), or nothing when the service closed
// the connection (or said nothing in time).
inline std::optional<std::string> readMessageType(int fd, int timeoutMs = 20000) {
    std::uint8_t h[4];
    if (!readExactly(fd, h, 4, timeoutMs)) return std::nullopt;
    const std::uint32_t n = (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) |
                            (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
    if (n == 0 || n > (1u << 20)) return std::nullopt;
    Bytes body(n);
    if (!readExactly(fd, body.data(), n, timeoutMs)) return std::nullopt;
    try {
        const PlistValue message = PlistValue::parse(std::span<const std::uint8_t>(body));
        if (const PlistValue* type = message.find("type"); type && type->string())
            return *type->string();
    } catch (const std::exception&) {
    }
    return std::string("?");
}

// True when the service closed the connection before the time-out.
inline bool closedByService(int fd, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[256];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
    return false;
}

}  // namespace peerframes
