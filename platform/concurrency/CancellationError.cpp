/*
 * Reads the cancellation state that Asio keeps for the calling coroutine and reports it as a bool
 * or an exception. Partial and total cancellation count just as terminal does.
 */
#include "platform/concurrency/CancellationError.h"

#include <boost/asio/this_coro.hpp>

namespace platform::concurrency {

const char* CancellationError::what() const noexcept {
    return "CancellationError";
}

boost::asio::awaitable<bool> isTaskCancelled() {
    auto state = co_await boost::asio::this_coro::cancellation_state;
    co_return state.cancelled() != boost::asio::cancellation_type::none;
}

boost::asio::awaitable<void> checkCancellation() {
    auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() != boost::asio::cancellation_type::none) throw CancellationError();
}

}  // namespace platform::concurrency
