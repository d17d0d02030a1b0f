#include "platform/concurrency/Runtime.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>

namespace asio = boost::asio;

namespace platform::concurrency {

namespace {

std::mutex runMutex;
bool running = false;
std::atomic<std::thread::id> mainThread{};

// At exit the pool's threads must be gone before static destruction starts pulling objects
// away under them. Work still queued is dropped, as the process is ending anyway.
struct PoolJoiner {
    asio::thread_pool* pool;
    ~PoolJoiner() {
        pool->stop();
        // A pool thread that calls exit() cannot wait for itself.
        if (!pool->get_executor().running_in_this_thread()) pool->join();
    }
};

}  // namespace

asio::io_context& mainContext() {
    static auto* context = new asio::io_context();
    return *context;
}

MainExecutor mainExecutor() {
    return mainContext().get_executor();
}

asio::thread_pool& sharedPool() {
    static auto* pool = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
    static PoolJoiner joiner{pool};
    return *pool;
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
    context.run();
}

void stopMain() {
    std::lock_guard lock(runMutex);
    mainContext().stop();
}

}  // namespace platform::concurrency
