/*
 * Creates sessions and their tasks, and winds a session down once it is invalidated. A URLSession
 * is a handle on a shared SessionState, whose mutex guards the running set, the delegate and the
 * invalidation flag. Tasks are made in makeTask(), join the running set when resumed and leave it
 * in taskEnded(), after their last callback. When the session is invalidated and that set is
 * empty, finishInvalidationIfIdle() queues one farewell to the delegate. data() wraps a task with
 * a completion handler in a coroutine.
 */
#include "platform/net/URLSession.h"

#include <stdexcept>
#include <variant>

#include "platform/concurrency/Continuation.h"
#include "platform/concurrency/NeverDestroyed.h"
#include "platform/net/detail/SessionState.h"

namespace platform::net {

namespace detail {

// Called at the end of a task's final block on the delegate queue, so a farewell queued from here
// follows that task's callbacks. A task cancelled while suspended was not in the set, and erasing
// it changes nothing.
void SessionState::taskEnded(const std::shared_ptr<TaskState>& task) {
    std::unique_lock lock(mutex);
    running.erase(task);
    finishInvalidationIfIdle(lock);
}

// The unnamed parameter makes callers show that they hold the mutex, which is not taken here.
// Tasks not yet resumed are not in running and do not delay the farewell; farewellSent stops a
// repeated invalidation from sending a second one.
void SessionState::finishInvalidationIfIdle(std::unique_lock<std::mutex>&) {
    if (!invalidated || !running.empty() || farewellSent) return;
    farewellSent = true;
    pool->closeIdle();  // no task will want them again
    auto self = shared_from_this();
    queue.async([self] {
        std::shared_ptr<URLSessionDelegate> last;
        {
            // Moved out under the mutex but called after its release: a callback that asks for
            // session.delegate() locks the same non-recursive mutex, and by then gets null.
            std::lock_guard lock(self->mutex);
            last = std::move(self->delegate);
            self->delegate.reset();
        }
        if (last) last->didBecomeInvalidWithError(URLSession(self), std::nullopt);
    });
}

}  // namespace detail

URLSession URLSession::shared() {
    // Never destroyed, so tasks still running at exit do not outlive it.
    static concurrency::NeverDestroyed<std::shared_ptr<detail::SessionState>> state(
        std::make_shared<detail::SessionState>(
            URLSessionConfiguration::defaultConfiguration(), nullptr,
            concurrency::DispatchQueue("URLSession.shared"), true));
    return URLSession(*state);
}

URLSession::URLSession(std::shared_ptr<URLSessionDelegate> delegate,
                       std::optional<concurrency::DispatchQueue> delegateQueue)
    : URLSession(URLSessionConfiguration::defaultConfiguration(), std::move(delegate),
                 std::move(delegateQueue)) {}

URLSession::URLSession(URLSessionConfiguration configuration,
                       std::shared_ptr<URLSessionDelegate> delegate,
                       std::optional<concurrency::DispatchQueue> delegateQueue)
    : state_(std::make_shared<detail::SessionState>(
          configuration, std::move(delegate),
          delegateQueue.value_or(concurrency::DispatchQueue("URLSession delegate queue")), false)) {
}

const URLSessionConfiguration& URLSession::configuration() const {
    return state_->configuration;
}

const concurrency::DispatchQueue& URLSession::delegateQueue() const {
    return state_->queue;
}

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const {
    std::lock_guard lock(state_->mutex);
    return state_->delegate;
}

boost::asio::awaitable<std::pair<std::vector<std::uint8_t>, HTTPURLResponse>> URLSession::data(
    URLRequest request) const {
    using Result = std::pair<std::vector<std::uint8_t>, HTTPURLResponse>;
    // The error travels as a value and is thrown here, on the caller's own thread, so that no
    // exception object is shared between threads.
    using Outcome = std::variant<Result, URLError>;
    // Shared with the start function so that the catch block below can reach the task; empty until
    // a task has been created.
    auto running = std::make_shared<std::optional<URLSessionTask>>();
    auto start = [session = *this, request,
                  running](concurrency::Continuation<Outcome> continuation) {
        auto handler = [continuation](std::optional<std::vector<std::uint8_t>> body,
                                      std::optional<HTTPURLResponse> response,
                                      std::optional<URLError> error) {
            if (error) {
                continuation.resume(Outcome(std::move(*error)));
            } else {
                continuation.resume(Outcome(Result(std::move(*body), std::move(*response))));
            }
        };
        auto task = session.dataTask(request, handler);
        *running = task;  // before resume(), so before the waiting coroutine can go on
        task.resume();
    };
    std::function<void(concurrency::Continuation<Outcome>)> body = start;
    std::optional<Outcome> outcome;
    try {
        outcome = co_await concurrency::withContinuation<Outcome>(std::move(body));
    } catch (...) {
        // The caller was cancelled: so is the request, as nobody waits for it any more.
        if (*running) (*running)->cancel();
        throw;
    }
    if (auto* error = std::get_if<URLError>(&*outcome)) throw URLError(*error);
    co_return std::move(std::get<Result>(*outcome));
}

URLSessionTask URLSession::makeTask(URLRequest request, std::optional<std::string> bodyFile,
                                    TaskCompletionHandler completion) const {
    // Invalidation sets its flag under this same lock, so a task is either created before it or
    // refused. The lock also keeps identifiers unique.
    std::lock_guard lock(state_->mutex);
    if (state_->invalidated) {
        throw std::logic_error("Task created in a session that has been invalidated");
    }
    const auto identifier = state_->nextTaskIdentifier++;
    return URLSessionTask(std::make_shared<detail::TaskState>(
        state_, identifier, std::move(request), std::move(bodyFile), std::move(completion)));
}

URLSessionTask URLSession::dataTask(URLRequest request, TaskCompletionHandler completion) const {
    return makeTask(std::move(request), std::nullopt, std::move(completion));
}

URLSessionTask URLSession::uploadTask(URLRequest request, const foundation::URL& fromFile,
                                      TaskCompletionHandler completion) const {
    // Anything but a file URL names no file; the task then fails as for a missing file.
    std::string path = fromFile.isFileURL() ? fromFile.path() : std::string();
    // The file is opened when the exchange runs, so a missing one becomes the task's error, not an
    // exception here. A set bodyFile takes precedence over request.httpBody.
    return makeTask(std::move(request), std::move(path), std::move(completion));
}

void URLSession::finishTasksAndInvalidate() const {
    if (state_->isShared) return;
    std::unique_lock lock(state_->mutex);
    state_->invalidated = true;
    // With nothing running the farewell is queued now; otherwise the last taskEnded() does it.
    state_->finishInvalidationIfIdle(lock);
}

void URLSession::invalidateAndCancel() const {
    if (state_->isShared) return;
    std::set<std::shared_ptr<detail::TaskState>> toCancel;
    {
        std::lock_guard lock(state_->mutex);
        state_->invalidated = true;
        // Copied because taskEnded() may erase from running on the delegate queue while the loop
        // below cancels without the lock.
        toCancel = state_->running;
    }
    for (const auto& task : toCancel)
        task->cancel();
    std::unique_lock lock(state_->mutex);
    state_->finishInvalidationIfIdle(lock);
}

}  // namespace platform::net
