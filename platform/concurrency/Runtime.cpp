#include "platform/concurrency/Runtime.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/concurrency/detail/Spawn.h"

namespace asio = boost::asio;

namespace platform::concurrency {

namespace {

std::mutex runMutex;
bool running = false;
std::atomic<std::thread::id> mainThread{};

// Runs the context until it is stopped or runs out of work. A handler's exception comes out of
// run() with the context still sound: report it and go on with the next handler.
void runReporting(asio::io_context& context, std::string_view where) {
    for (;;) {
        try {
            context.run();
            return;
        } catch (...) {
            detail::reportEscapedException(where, std::current_exception());
        }
    }
}

class Pool {
  public:
    explicit Pool(unsigned threadCount)
        : context_(int(threadCount)), guard_(asio::make_work_guard(context_)) {
        threads_.reserve(threadCount);
        for (unsigned i = 0; i < threadCount; ++i) {
            threads_.emplace_back([this] { runReporting(context_, "pool work"); });
        }
    }

    asio::io_context& context() { return context_; }

    void shutdown() {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        guard_.reset();
        context_.stop();
        const auto self = std::this_thread::get_id();
        for (auto& thread : threads_) {
            // A pool thread that shuts down (or calls exit()) cannot wait for itself.
            if (thread.get_id() == self) {
                thread.detach();
            } else if (thread.joinable()) {
                thread.join();
            }
        }
    }

  private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    bool stopped_ = false;
};

Pool& pool() {
    static NeverDestroyed<Pool> instance(std::max(2u, std::thread::hardware_concurrency()));
    // A program that returns without shutdown() still has its pool stopped before the objects
    // that were built before the pool are destroyed.
    static const bool registered = std::atexit([] { pool().shutdown(); }) == 0;
    (void)registered;
    return *instance;
}

}  // namespace

asio::io_context& mainContext() {
    static NeverDestroyed<asio::io_context> context;
    return *context;
}

MainExecutor mainExecutor() {
    return mainContext().get_executor();
}

asio::io_context& sharedPool() {
    return pool().context();
}

bool isMainThread() {
    auto id = mainThread.load();
    if (id == std::thread::id()) return ::gettid() == ::getpid();
    return id == std::this_thread::get_id();
}

void runMain() {
    auto& context = mainContext();
    {
        std::lock_guard lock(runMutex);
        if (running) throw std::logic_error("runMain: the main context is already running");
        running = true;
    }
    mainThread.store(std::this_thread::get_id());
    // Declared before the guard so that it runs after the guard has let go: dropping the last
    // work stops the context too, and the next runMain must find it ready.
    struct Rearm {
        asio::io_context& context;
        ~Rearm() {
            std::lock_guard lock(runMutex);
            context.restart();
            running = false;
        }
    } rearm{context};
    auto guard = asio::make_work_guard(context);
    runReporting(context, "main actor work");
}

void stopMain() {
    std::lock_guard lock(runMutex);
    mainContext().stop();
}

void shutdown() {
    stopMain();
    pool().shutdown();
}

}  // namespace platform::concurrency
