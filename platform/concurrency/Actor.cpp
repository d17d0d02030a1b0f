/*
 * Gives each actor a strand on the shared pool and moves coroutines between executors.
 */
#include "platform/concurrency/Actor.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/concurrency/Runtime.h"

namespace asio = boost::asio;

namespace platform::concurrency {

Actor::Actor() : strand_(asio::make_strand(sharedPool().get_executor())) {}

bool Actor::isCurrent() const {
    return strand_.running_in_this_thread();
}

asio::awaitable<void> hopTo(asio::any_io_executor target) {
    // post never resumes inline, so even a coroutine already on the target goes through its queue
    // and lets waiting work run first.
    co_await asio::post(asio::bind_executor(target, asio::use_awaitable));
}

asio::awaitable<void> hopTo(const Actor& actor) {
    return hopTo(actor.executor());
}

asio::awaitable<void> hopToMain() {
    return hopTo(mainExecutor());
}

}  // namespace platform::concurrency
