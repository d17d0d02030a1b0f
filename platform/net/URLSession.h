#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/DispatchQueue.h"
#include "platform/foundation/url/URL.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"

namespace platform::net {

namespace detail {
struct SessionState;
}

// HTTP/1.1 over TCP, served only for "http" URLs whose host is a loopback address
// (127.0.0.0/8, ::1) or "localhost"; any other URL fails with a URLError (-1002 for another
// scheme, -1003/-1004 for another host). Each session keeps at most the configuration's
// httpMaximumConnectionsPerHost connections to a host and reuses kept-alive ones; tasks beyond
// that wait for a connection in the order they were resumed. Copies refer to the same session.
class URLSession {
  public:
    // The process-wide session: the default configuration, no delegate, never invalidated.
    static URLSession shared();
    // A session whose delegate's callbacks (and task completion handlers) run on
    // `delegateQueue`, or on a serial queue of its own when none is given. The session keeps
    // its delegate until it is invalidated.
    explicit URLSession(std::shared_ptr<URLSessionDelegate> delegate = nullptr,
                        std::optional<concurrency::DispatchQueue> delegateQueue = {});
    URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
               std::optional<concurrency::DispatchQueue> delegateQueue = {});

    const URLSessionConfiguration& configuration() const;
    const concurrency::DispatchQueue& delegateQueue() const;
    std::shared_ptr<URLSessionDelegate> delegate() const;

    // Loads the request; throws URLError on a transport failure (any HTTP status is an answer).
    // Cancelling the awaiting coroutine cancels the request.
    boost::asio::awaitable<std::pair<std::vector<std::uint8_t>, HTTPURLResponse>> data(
        URLRequest request) const;

    // New tasks are suspended. Creating a task on an invalidated session throws
    // std::logic_error. Without a completion handler the task reports to the delegate.
    URLSessionTask dataTask(URLRequest request, TaskCompletionHandler completion = {}) const;
    // The body is read from the file in pieces of 1 MiB as it goes out, never whole.
    URLSessionTask uploadTask(URLRequest request, const foundation::URL& fromFile,
                              TaskCompletionHandler completion = {}) const;

    // No new tasks; the delegate hears didBecomeInvalidWithError once running tasks ended.
    void finishTasksAndInvalidate() const;
    // The same, cancelling the running tasks.
    void invalidateAndCancel() const;

    friend bool operator==(const URLSession& a, const URLSession& b) {
        return a.state_ == b.state_;
    }

    explicit URLSession(std::shared_ptr<detail::SessionState> state) : state_(std::move(state)) {}

  private:
    URLSessionTask makeTask(URLRequest request, std::optional<std::string> bodyFile,
                            TaskCompletionHandler completion) const;

    std::shared_ptr<detail::SessionState> state_;
};

}  // namespace platform::net
