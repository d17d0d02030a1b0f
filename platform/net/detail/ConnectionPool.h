#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::net::detail {

// The connections of one session: at most `limitPerHost` open to one host (idle ones
// included), the tasks beyond that waiting in the order they asked, and kept-alive connections
// handed to the next task for the same host. Thread-safe; holds plain descriptors only.
class ConnectionPool {
  public:
    // A task's place in line for a connection.
    struct Ticket {
        std::string host;
        std::function<void()> wake;  // called once, from any thread, when a grant comes later
        bool granted = false;        // the rest is under the pool's lock
        bool taken = false;
        int fd = -1;  // with the grant: a kept-alive connection, or -1 to open a new one
    };

    explicit ConnectionPool(int limitPerHost);
    ~ConnectionPool();  // closes the idle connections
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    int limitPerHost() const { return limit_; }

    // Joins the line for `host`; granted at once when a connection or a slot is free.
    std::shared_ptr<Ticket> request(const std::string& host, std::function<void()> wake);
    // The same for a ticket made by the caller; true when granted at once (then `wake` is
    // never called).
    bool enqueue(const std::shared_ptr<Ticket>& ticket);
    // Leaves the line when still waiting (true); false when the grant came already, which then
    // stands.
    bool leaveLine(Ticket& ticket);
    // The grant, once: the descriptor to reuse or -1 for a new connection; nothing while the
    // ticket still waits.
    std::optional<int> take(Ticket& ticket);
    // Leaves the line; a grant that came meanwhile is given back (its connection stays idle).
    void withdraw(Ticket& ticket);
    // Ends a granted slot: a connection that can carry another request (fd >= 0) goes idle
    // for the next task, -1 frees the slot (its connection is closed or was never made).
    void release(const std::string& host, int fd);
    // Closes the connections that wait idle, as a session that takes no more tasks does.
    void closeIdle();

  private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        int fd;
        Clock::time_point since;
    };
    struct Host {
        int open = 0;  // connections of this host, idle or in use, or being opened
        std::vector<Idle> idle;
        std::deque<std::shared_ptr<Ticket>> waiting;
    };

    // Under the lock: grants what can be granted; returns the wake-ups to call outside it.
    void serve(Host& host, std::vector<std::function<void()>>& wakes);
    bool grant(Host& host, Ticket& ticket);

    const int limit_;
    std::mutex mutex_;
    std::map<std::string, Host> hosts_;
};

}  // namespace platform::net::detail
