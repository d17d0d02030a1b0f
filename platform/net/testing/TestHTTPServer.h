#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on plain sockets at 127.0.0.1 and a port the system picks, one
// thread per connection, so the client is tested against real loopback traffic. It counts the
// connections it accepted and the most it had open at once.
class TestHTTPServer {
  public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;  // as received
        std::uint64_t bodySize = 0;
        std::uint64_t bodyHash = 0;  // FNV-1a of the body
        std::string body;            // the first 64 KiB only

        std::optional<std::string> header(const std::string& name) const;
    };

    // What to do once a request has been read: write `raw` (a whole response, status line
    // first) in pieces of `pieceSize` bytes with `pauseBetweenPieces` in between, or, with
    // `stall`, say nothing until the server stops; `closeWithoutAnswer` hangs up at once.
    struct Reply {
        std::string raw;
        bool stall = false;
        bool closeWithoutAnswer = false;
        std::size_t pieceSize = 0;  // 0: all at once
        std::chrono::milliseconds pauseBetweenPieces{0};
    };

    using Handler = std::function<Reply(const Request&)>;

    struct Options {
        int backlog = 64;  // of listen()
        // Answer further requests on a connection (as HTTP/1.1 servers do) instead of
        // closing it after the first answer.
        bool keepAlive = false;
    };

    explicit TestHTTPServer(Handler handler) : TestHTTPServer(std::move(handler), Options{}) {}
    TestHTTPServer(Handler handler, Options options);
    ~TestHTTPServer();

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;

    // Blocks until `count` requests have been read in full (or 30 s passed).
    bool waitForRequests(std::size_t count);
    std::vector<Request> requests() const;
    // Blocks until clients have hung up on `count` stalled answers (or 30 s passed).
    bool waitForHangUps(std::size_t count);

    std::size_t connectionsAccepted() const;
    // The most connections open at the same time (accepted and not yet hung up by the client).
    std::size_t mostConnectionsAtOnce() const;

    static std::string response(int status, const std::string& reason,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& body);
    // Writes all of it to a socket; false when the peer went away.
    static bool sendAll(int fd, const char* data, std::size_t size);
    static std::uint64_t fnv1a(const char* data, std::size_t size, std::uint64_t hash);
    static constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;

  private:
    void acceptLoop();
    void serve(int fd);
    // False when the connection is to end.
    bool serveOne(int fd, std::string& buffer);

    Handler handler_;
    Options options_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::size_t hangUps_ = 0;
    std::size_t accepted_ = 0;
    std::size_t open_ = 0;
    std::size_t mostOpen_ = 0;
    std::vector<int> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};
