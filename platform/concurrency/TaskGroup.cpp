#include "platform/concurrency/TaskGroup.h"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/detail/Spawn.h"

namespace asio = boost::asio;

namespace platform::concurrency::detail {

asio::any_io_executor sharedPoolExecutor() {
    return sharedPool().get_executor();
}

// One running child. Its signal is emitted only on its strand, where the child's coroutine and
// its completion also run (Asio's signals are not thread-safe).
struct TaskGroupCore::Child {
    explicit Child(asio::any_io_executor e) : executor(std::move(e)) {}
    asio::any_io_executor executor;
    asio::cancellation_signal signal;
    std::list<std::shared_ptr<Child>>::iterator position;
};

TaskGroupCore::TaskGroupCore(asio::any_io_executor executor) : executor_(std::move(executor)) {}

void TaskGroupCore::launch(asio::awaitable<void> body) {
    auto child = std::make_shared<Child>(asio::make_strand(executor_));
    std::lock_guard lock(mutex);
    child->position = children_.insert(children_.end(), child);
    // Started under the lock, so that cancelAll() cannot emit on the signal before co_spawn
    // has connected to it. Nothing of the child runs inline here: it starts on a new strand.
    detail::spawn(child->executor, std::move(body), child->signal.slot(),
                  [self = shared_from_this(), child](std::exception_ptr error) {
                      if (error) detail::reportEscapedException("task group child", error);
                      std::lock_guard lock(self->mutex);
                      self->children_.erase(child->position);
                  });
    if (cancelled_) cancelChild(child);
}

void TaskGroupCore::cancelAll() {
    std::list<std::shared_ptr<Child>> children;
    {
        std::lock_guard lock(mutex);
        cancelled_ = true;
        children = children_;
    }
    for (auto& child : children)
        cancelChild(child);
}

bool TaskGroupCore::isCancelled() const {
    std::lock_guard lock(mutex);
    return cancelled_;
}

bool TaskGroupCore::isEmpty() const {
    std::lock_guard lock(mutex);
    return running == 0 && collected == 0;
}

void TaskGroupCore::childFinished(const std::function<void()>& store) {
    std::vector<Continuation<void>> waiters;
    {
        std::lock_guard lock(mutex);
        store();
        --running;
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters)
        waiter.resume();
}

asio::awaitable<void> TaskGroupCore::waitUntil(std::function<bool()> ready) {
    auto self = shared_from_this();
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (ready()) co_return;
        }
        // Registered under the lock that childFinished() takes, so no completion is missed.
        bool done = false;
        std::function<void(Continuation<void>)> registerWaiter = [&](Continuation<void> waiter) {
            std::unique_lock lock(self->mutex);
            if (ready()) {
                done = true;
                lock.unlock();
                waiter.resume();
            } else {
                self->waiters_.push_back(std::move(waiter));
            }
        };
        co_await withContinuation<void>(std::move(registerWaiter));
        if (done) co_return;
    }
}

void TaskGroupCore::cancelChild(std::shared_ptr<Child> child) {
    auto executor = child->executor;
    asio::post(executor, [child = std::move(child)] {
        child->signal.emit(asio::cancellation_type::terminal);
    });
}

}  // namespace platform::concurrency::detail
