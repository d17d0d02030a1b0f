/*
 * Runs a small HTTP/1.1 server on the loopback address, with one thread that accepts and one more
 * for each connection. A connection thread parses a request, asks the handler for a reply, records
 * the request and then sends the reply's raw bytes, whole or in paced pieces. The request list and
 * the counters are shared under `mutex_`, and `changed_` wakes callers that wait for them to grow.
 */
#include "platform/net/testing/TestHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // `tolower` is undefined for negative values, which a plain `char` above 127 may be, hence
        // the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Header names match in any letter case, and the first match wins when a name is repeated.
std::optional<std::string> TestHTTPServer::Request::header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
        if (iequal(n, name)) return v;
    }
    return std::nullopt;
}

bool TestHTTPServer::sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // `MSG_NOSIGNAL` turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process. `send` may take only part of the data, so the loop goes on
        // from where it stopped.
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Takes the hash so far and returns the next one, so hashing "ab" and then "c" gives the same
// result as hashing "abc" at once.
std::uint64_t TestHTTPServer::fnv1a(const char* data, std::size_t size, std::uint64_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

TestHTTPServer::TestHTTPServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(options) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which `getsockname` reads back below.
    addr.sin_port = 0;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, options_.backlog) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket listens and `port_` is set; clients that connect before the
    // first accept wait in the backlog.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHTTPServer::~TestHTTPServer() {
    // Set before the shutdown, so that the accept it wakes finds the flag and returns instead of
    // trying again.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // After this join nothing adds to `connections_` or `threads_`, so the loops below reach every
    // entry.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : connections_)
            ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    for (auto& t : threads_)
        t.join();
    ::close(listenFd_);
}

std::string TestHTTPServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns false if the count isn't reached within 30 seconds. A request counts once its handler
// has returned, which is before its reply goes out.
bool TestHTTPServer::waitForRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return requests_.size() >= count; });
}

// Counts only clients that leave a stalled reply; other closed connections don't add to it.
bool TestHTTPServer::waitForHangUps(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return hangUps_ >= count; });
}

std::size_t TestHTTPServer::connectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::size_t TestHTTPServer::mostConnectionsAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostOpen_;
}

std::vector<TestHTTPServer::Request> TestHTTPServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string TestHTTPServer::response(
    int status, const std::string& reason,
    const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& [n, v] : headers)
        out += n + ": " + v + "\r\n";
    // Content-Length is always added from the body's real size, so `headers` should not carry one.
    // A body of "hi" gives "Content-Length: 2".
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return out;
}

void TestHTTPServer::acceptLoop() {
    while (!stopping_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        // Held to the end of this pass, so the new thread can't lower `open_` before its
        // connection is fully entered.
        std::lock_guard lock(mutex_);
        connections_.push_back(fd);
        ++accepted_;
        mostOpen_ = std::max(mostOpen_, ++open_);
        threads_.emplace_back([this, fd] {
            serve(fd);
            {
                std::lock_guard lock(mutex_);
                // Lowered before the close, so a client that reconnects on seeing the close isn't
                // counted on top of this connection.
                --open_;
            }
            ::close(fd);
        });
    }
}

void TestHTTPServer::serve(int fd) {
    // Lives as long as the connection, because one read may bring in the start of the next
    // request.
    std::string buffer;
    while (serveOne(fd, buffer) && options_.keepAlive) {
    }
}

// Handles one request and returns true only if the connection can take another. `buffer` comes in
// with bytes already read and leaves with those beyond this request.
bool TestHTTPServer::serveOne(int fd, std::string& buffer) {
    char chunk[1 << 16];
    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        const auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    Request request;
    const std::string head = buffer.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 + 1);
    request.method = first.substr(0, sp1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
    // position 4.
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // `lineEnd` is the break before the next header line. The last header has no break after it,
    // as `head` stops short of the blank line, so `npos` ends the loop.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    std::uint64_t length = 0;
    if (auto cl = request.header("Content-Length")) length = std::stoull(*cl);
    // With a length of 5 and 8 bytes after the blank line, 5 go to this body and 3 stay in
    // `buffer`.
    std::string rest = buffer.substr(headerEnd + 4);
    // What follows this request's body is the start of the next one.
    buffer = rest.size() > length ? rest.substr(length) : std::string();
    request.bodyHash = kFnvOffset;
    auto take = [&](const char* data, std::size_t size) {
        request.bodyHash = fnv1a(data, size, request.bodyHash);
        request.bodySize += size;
        // The hash and size cover the whole body, but the kept copy stops growing once it has
        // 65536 bytes. The test comes before the append, so the copy can end up longer than that.
        if (request.body.size() < 65536)
            request.body.append(data, std::min<std::size_t>(size, 65536));
    };
    take(rest.data(), std::min<std::size_t>(rest.size(), length));
    while (request.bodySize < length) {
        // Asks for no more than the body still lacks, which leaves a following request in the
        // socket for the next call.
        const auto n =
            ::recv(fd, chunk, std::min<std::uint64_t>(sizeof chunk, length - request.bodySize), 0);
        if (n <= 0) return false;
        take(chunk, static_cast<std::size_t>(n));
    }
    // Called without the lock, so handlers of different connections can run at the same time.
    const Reply reply = handler_(request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    changed_.notify_all();
    if (reply.closeWithoutAnswer) return false;
    if (reply.stall) {
        // Hold the connection open without a word; the destructor's shutdown ends the wait.
        pollfd p{fd, POLLIN, 0};
        while (!stopping_) {
            // Wakes every 100 ms to look at `stopping_` again.
            if (::poll(&p, 1, 100) > 0) {
                if (::recv(fd, chunk, sizeof chunk, 0) <= 0) {
                    // The destructor's shutdown also makes `recv` return 0, so an end seen while
                    // stopping isn't counted as the client's doing.
                    if (!stopping_) {
                        std::lock_guard lock(mutex_);
                        ++hangUps_;
                    }
                    changed_.notify_all();
                    return false;
                }
            }
        }
        return false;
    }
    // Size 0 means all in one piece. A reply of 10 bytes with pieces of 4 goes out as 4, 4 and 2,
    // with two pauses between.
    const std::size_t piece = reply.pieceSize == 0 ? reply.raw.size() : reply.pieceSize;
    for (std::size_t off = 0; off < reply.raw.size(); off += piece) {
        if (off > 0) std::this_thread::sleep_for(reply.pauseBetweenPieces);
        if (!sendAll(fd, reply.raw.data() + off, std::min(piece, reply.raw.size() - off))) {
            return false;
        }
    }
    if (options_.keepAlive) return true;
    ::shutdown(fd, SHUT_WR);
    // Reads until the client closes its side, because closing a socket with unread input can reset
    // the connection and lose the end of the reply.
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
    return false;
}
