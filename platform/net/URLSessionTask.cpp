/*
 * Takes a task from suspended through running, canceling or both to completed, and reports its
 * events. resume() registers the task with its session and starts an HTTPExchange, whose callbacks
 * return to bodySent(), dataReceived() and finished(). These pass the events on to the session's
 * delegate queue, where user code is called without a lock held. Progress and result are kept
 * under the task's mutex, which is released before the session's is taken. URLSessionTask is a
 * thin handle on that state.
 */
#include "platform/net/URLSessionTask.h"

#include "platform/net/URLSession.h"
#include "platform/net/detail/SessionState.h"

namespace platform::net {

namespace detail {

void TaskState::resume() {
    // Keeps this state alive until the lock below is released, even when the task ends at
    // once and every handle goes away meanwhile.
    auto self = shared_from_this();
    std::unique_lock lock(mutex);
    if (state != URLSessionTask::State::suspended) return;
    state = URLSessionTask::State::running;
    lock.unlock();
    {
        std::lock_guard sessionLock(session->mutex);
        // Must come before the exchange starts: a task that ended first would be erased before it
        // was inserted, then stay in running and hold up invalidation for good.
        session->running.insert(self);
    }
    ExchangeCallbacks callbacks;
    callbacks.bodySent = [self](std::int64_t sent, std::int64_t total, std::int64_t expected) {
        self->bodySent(sent, total, expected);
    };
    if (!completion) {
        // A delegate's task: the body reaches the delegate as it arrives.
        callbacks.dataReceived = [self](std::vector<std::uint8_t> data) {
            self->dataReceived(std::move(data));
        };
    }
    callbacks.finished = [self](std::optional<HTTPURLResponse> response,
                                std::vector<std::uint8_t> data, std::optional<URLError> error) {
        self->finished(std::move(response), std::move(data), std::move(error));
    };
    // Started without the lock, because the callbacks lock the same mutex and may arrive from
    // another thread before start() returns.
    auto started = HTTPExchange::start(request, bodyFile, std::move(callbacks), session->pool);
    lock.lock();
    // A cancel() that came before the exchange was stored could only mark the state, so the
    // cancellation is carried out here. If the task has already completed, neither branch applies
    // and the exchange is dropped.
    if (state == URLSessionTask::State::canceling) {
        lock.unlock();
        started->cancel();
    } else if (state == URLSessionTask::State::running) {
        exchange = std::move(started);  // kept only while it can still be cancelled
    }
}

void TaskState::cancel() {
    auto self = shared_from_this();  // as in resume()
    std::unique_lock lock(mutex);
    // A suspended task has no exchange to report its end, so it is finished here; the lock goes
    // first because finished() takes it again.
    if (state == URLSessionTask::State::suspended) {
        state = URLSessionTask::State::canceling;
        lock.unlock();
        finished(std::nullopt, {}, URLError(URLError::Code::cancelled, request.url));
        return;
    }
    if (state != URLSessionTask::State::running) return;
    state = URLSessionTask::State::canceling;
    // Copied under the lock, as finished() may reset the member meanwhile. It is null while
    // resume() is still starting the exchange, and resume() then cancels it.
    auto current = exchange;
    lock.unlock();
    if (current) current->cancel();
}

void TaskState::bodySent(std::int64_t sent, std::int64_t total, std::int64_t expected) {
    {
        std::lock_guard lock(mutex);
        // Assigned, not added, since total is already the running sum: a file of 2,621,440 bytes
        // reports 1,048,576, then 2,097,152, then 2,621,440. When the exchange repeats a request
        // on another connection, the count starts over.
        bytesSent = total;
        bytesExpected = expected;
    }
    {
        // Nobody to tell: no hand-off to the delegate queue for every piece.
        std::lock_guard lock(session->mutex);
        if (!session->delegate) return;
    }
    auto self = shared_from_this();
    session->queue.async([self, sent, total, expected] {
        std::shared_ptr<URLSessionDelegate> delegate;
        {
            std::lock_guard lock(self->session->mutex);
            delegate = self->session->delegate;
        }
        if (delegate) {
            delegate->didSendBodyData(URLSession(self->session), URLSessionTask(self), sent, total,
                                      expected);
        }
    });
}

void TaskState::dataReceived(std::vector<std::uint8_t> data) {
    auto self = shared_from_this();
    // Held by pointer so that copying the block does not copy the bytes.
    auto piece = std::make_shared<std::vector<std::uint8_t>>(std::move(data));
    session->queue.async([self, piece] {
        std::shared_ptr<URLSessionDelegate> delegate;
        {
            std::lock_guard lock(self->session->mutex);
            delegate = self->session->delegate;
        }
        if (delegate) delegate->didReceiveData(URLSession(self->session), URLSessionTask(self), *piece);
    });
}

void TaskState::finished(std::optional<HTTPURLResponse> result, std::vector<std::uint8_t> data,
                         std::optional<URLError> failure) {
    TaskCompletionHandler handler;
    {
        std::lock_guard lock(mutex);
        // The first ending wins; a later call changes nothing and calls nobody.
        if (state == URLSessionTask::State::completed) return;
        // Closing the socket can surface as some other transport error, so after cancel() any
        // failure is reported as cancelled. A response that was complete before the cancellation
        // took effect still counts as success.
        if (failure && state == URLSessionTask::State::canceling) {
            failure = URLError(URLError::Code::cancelled, request.url);
        }
        // Set before the block below is queued, so state() can already say completed while the
        // handler has yet to run.
        state = URLSessionTask::State::completed;
        if (failure) result.reset();
        response = result;
        error = failure;
        exchange.reset();
        handler = std::move(completion);
        // A moved-from std::function has an unspecified value; clearing it makes sure the task no
        // longer holds what the handler captured.
        completion = nullptr;
    }
    auto self = shared_from_this();
    auto body = std::make_shared<std::vector<std::uint8_t>>(std::move(data));
    session->queue.async([self, handler, body, result, failure] {
        if (handler) {
            if (failure) {
                handler(std::nullopt, std::nullopt, failure);
            } else {
                handler(std::move(*body), result, std::nullopt);
            }
        } else {
            std::shared_ptr<URLSessionDelegate> delegate;
            {
                std::lock_guard lock(self->session->mutex);
                delegate = self->session->delegate;
            }
            if (delegate) {
                const URLSession session(self->session);
                const URLSessionTask task(self);
                // Pieces already passed to dataReceived() are not in body, so this delivers just
                // what is left and repeats nothing.
                if (!failure && !body->empty()) delegate->didReceiveData(session, task, *body);
                delegate->didCompleteWithError(session, task, failure);
            }
        }
        // Comes last, so that the farewell to the delegate is queued behind this task's own
        // callbacks.
        self->session->taskEnded(self);
    });
}

}  // namespace detail

std::uint64_t URLSessionTask::taskIdentifier() const {
    return state_->identifier;
}

// The reference points into the shared task state, so it is valid only while a handle or the
// session's running set keeps that state alive.
const URLRequest& URLSessionTask::originalRequest() const {
    return state_->request;
}

URLSessionTask::State URLSessionTask::state() const {
    std::lock_guard lock(state_->mutex);
    return state_->state;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard lock(state_->mutex);
    return state_->response;
}

// Empty both before the end and after a success; state() tells the two apart.
std::optional<URLError> URLSessionTask::error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

std::int64_t URLSessionTask::countOfBytesSent() const {
    std::lock_guard lock(state_->mutex);
    return state_->bytesSent;
}

std::int64_t URLSessionTask::countOfBytesExpectedToSend() const {
    std::lock_guard lock(state_->mutex);
    return state_->bytesExpected;
}

void URLSessionTask::resume() const {
    state_->resume();
}

void URLSessionTask::cancel() const {
    state_->cancel();
}

}  // namespace platform::net
