#include "platform/net/detail/ConnectionPool.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::net::detail {

namespace {

// Servers close connections that sat idle for long; ours are not handed out after this.
constexpr auto kIdleLimit = std::chrono::seconds(30);

// An idle connection is usable when the server has neither closed it nor sent anything
// unasked (which would be the answer to no request of ours).
bool stillUsable(int fd) {
    char byte;
    const auto n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

ConnectionPool::ConnectionPool(int limitPerHost) : limit_(std::max(1, limitPerHost)) {}

ConnectionPool::~ConnectionPool() {
    closeIdle();
}

std::shared_ptr<ConnectionPool::Ticket> ConnectionPool::request(const std::string& host,
                                                                std::function<void()> wake) {
    auto ticket = std::make_shared<Ticket>();
    ticket->host = host;
    ticket->wake = std::move(wake);
    enqueue(ticket);
    return ticket;
}

bool ConnectionPool::leaveLine(Ticket& ticket) {
    std::lock_guard lock(mutex_);
    if (ticket.granted) return false;
    std::erase_if(hosts_[ticket.host].waiting, [&](const auto& t) { return t.get() == &ticket; });
    return true;
}

bool ConnectionPool::enqueue(const std::shared_ptr<Ticket>& ticket) {
    std::lock_guard lock(mutex_);
    // Connections left idle too long to any host are of no more use; a long-lived session
    // (the shared one) would otherwise keep them open for ever.
    const auto now = Clock::now();
    for (auto& [name, other] : hosts_) {
        std::erase_if(other.idle, [&](const Idle& idle) {
            if (now - idle.since < kIdleLimit) return false;
            ::close(idle.fd);
            --other.open;
            return true;
        });
    }
    Host& h = hosts_[ticket->host];
    // Those already waiting go first.
    if (h.waiting.empty() && grant(h, *ticket)) return true;
    h.waiting.push_back(ticket);
    return false;
}

std::optional<int> ConnectionPool::take(Ticket& ticket) {
    std::lock_guard lock(mutex_);
    if (!ticket.granted || ticket.taken) return std::nullopt;
    ticket.taken = true;
    return ticket.fd;
}

void ConnectionPool::withdraw(Ticket& ticket) {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(mutex_);
        Host& h = hosts_[ticket.host];
        if (!ticket.granted) {
            std::erase_if(h.waiting, [&](const auto& t) { return t.get() == &ticket; });
            return;
        }
        if (ticket.taken) return;  // the holder releases it
        ticket.taken = true;
        if (ticket.fd >= 0) {
            h.idle.push_back({ticket.fd, Clock::now()});
        } else {
            --h.open;
        }
        serve(h, wakes);
    }
    for (auto& wake : wakes)
        wake();
}

void ConnectionPool::release(const std::string& host, int fd) {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(mutex_);
        Host& h = hosts_[host];
        if (fd >= 0) {
            h.idle.push_back({fd, Clock::now()});
        } else {
            --h.open;
        }
        serve(h, wakes);
    }
    for (auto& wake : wakes)
        wake();
}

void ConnectionPool::closeIdle() {
    std::lock_guard lock(mutex_);
    for (auto& [name, h] : hosts_) {
        for (const Idle& idle : h.idle) {
            ::close(idle.fd);
            --h.open;
        }
        h.idle.clear();
    }
}

bool ConnectionPool::grant(Host& h, Ticket& ticket) {
    // The most recently used connection first: it is the likeliest to be still open.
    while (!h.idle.empty()) {
        const Idle idle = h.idle.back();
        h.idle.pop_back();
        if (Clock::now() - idle.since < kIdleLimit && stillUsable(idle.fd)) {
            ticket.granted = true;
            ticket.fd = idle.fd;
            return true;
        }
        ::close(idle.fd);
        --h.open;
    }
    if (h.open >= limit_) return false;
    ++h.open;
    ticket.granted = true;
    ticket.fd = -1;
    return true;
}

void ConnectionPool::serve(Host& h, std::vector<std::function<void()>>& wakes) {
    while (!h.waiting.empty()) {
        auto& next = h.waiting.front();
        if (!grant(h, *next)) return;
        if (next->wake) wakes.push_back(std::move(next->wake));
        h.waiting.pop_front();
    }
}

}  // namespace platform::net::detail
