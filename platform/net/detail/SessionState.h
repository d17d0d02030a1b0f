/*
 * Keeps the state that a URL session and its tasks share. A `SessionState` owns one connection
 * pool, the delegate and the set of running tasks; each `TaskState` holds its session, its request
 * and what has come back so far. The exchange reports to the task from its own strand, and the
 * task passes this on to the session's delegate queue. The two types each have a mutex of their
 * own.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/concurrency/DispatchQueue.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"
#include "platform/net/detail/ConnectionPool.h"
#include "platform/net/detail/HTTPExchange.h"

namespace platform::net::detail {

// Declared early because the two structs refer to each other; a `shared_ptr` member needs no
// complete type here.
struct TaskState;

struct SessionState : std::enable_shared_from_this<SessionState> {
    SessionState(URLSessionConfiguration c, std::shared_ptr<URLSessionDelegate> d,
                 concurrency::DispatchQueue q, bool s)
        : configuration(c),
          pool(std::make_shared<ConnectionPool>(c.httpMaximumConnectionsPerHost)),
          delegate(std::move(d)),
          queue(std::move(q)),
          isShared(s) {}

    // Runs on the delegate queue after a task's last callback.
    void taskEnded(const std::shared_ptr<TaskState>& task);
    // Under `mutex`: when invalidated and nothing runs, schedules the farewell callback.
    void finishInvalidationIfIdle(std::unique_lock<std::mutex>& lock);

    // Const members don't change after construction, so reading them takes no lock.
    const URLSessionConfiguration configuration;
    const std::shared_ptr<ConnectionPool> pool;
    std::mutex mutex;
    std::shared_ptr<URLSessionDelegate> delegate;  // dropped once invalidated
    const concurrency::DispatchQueue queue;
    const bool isShared;
    bool invalidated = false;
    bool farewellSent = false;
    std::uint64_t nextTaskIdentifier = 1;
    // Owns its tasks while they own the session through `session`, so a task left in here keeps
    // both alive.
    std::set<std::shared_ptr<TaskState>> running;
};

struct TaskState : std::enable_shared_from_this<TaskState> {
    TaskState(std::shared_ptr<SessionState> s, std::uint64_t id, URLRequest r,
              std::optional<std::string> file, TaskCompletionHandler c)
        : session(std::move(s)),
          identifier(id),
          request(std::move(r)),
          bodyFile(std::move(file)),
          completion(std::move(c)) {}

    void resume();
    void cancel();
    // From the exchange's strand; both hop to the delegate queue.
    void dataReceived(std::vector<std::uint8_t> data);
    // Takes the same arguments as `ExchangeCallbacks::bodySent`: the size of this piece, the
    // running total, then the expected total.
    void bodySent(std::int64_t bytesSent, std::int64_t totalSent, std::int64_t expected);
    void finished(std::optional<HTTPURLResponse> response, std::vector<std::uint8_t> data,
                  std::optional<URLError> error);

    const std::shared_ptr<SessionState> session;
    const std::uint64_t identifier;
    const URLRequest request;
    const std::optional<std::string> bodyFile;

    // Mutable so that const members can lock it too.
    mutable std::mutex mutex;
    TaskCompletionHandler completion;
    URLSessionTask::State state = URLSessionTask::State::suspended;
    // Null from construction on, until an exchange is assigned.
    std::shared_ptr<HTTPExchange> exchange;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
    std::int64_t bytesSent = 0;
    std::int64_t bytesExpected = 0;
};

}  // namespace platform::net::detail
