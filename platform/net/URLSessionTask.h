#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

namespace platform::net {

namespace detail {
struct TaskState;
}

// Called once on the session's delegate queue: data and response on success, the error (and
// no data) on failure.
using TaskCompletionHandler =
    std::function<void(std::optional<std::vector<std::uint8_t>> data,
                       std::optional<HTTPURLResponse> response, std::optional<URLError> error)>;

// A data or upload task of a session. Tasks start suspended; resume() starts one, cancel()
// ends it with the error "cancelled" (-999). Copies refer to the same task.
class URLSessionTask {
  public:
    enum class State { running, suspended, canceling, completed };

    std::uint64_t taskIdentifier() const;
    const URLRequest& originalRequest() const;
    State state() const;
    std::optional<HTTPURLResponse> response() const;
    std::optional<URLError> error() const;
    std::int64_t countOfBytesSent() const;
    // The body's size, known once the task has opened its file (0 without a body).
    std::int64_t countOfBytesExpectedToSend() const;

    void resume() const;
    void cancel() const;

    friend bool operator==(const URLSessionTask& a, const URLSessionTask& b) {
        return a.state_ == b.state_;
    }

    explicit URLSessionTask(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

  private:
    std::shared_ptr<detail::TaskState> state_;
};

}  // namespace platform::net
