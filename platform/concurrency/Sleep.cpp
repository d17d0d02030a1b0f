/*
 * Waits on a timer held in the coroutine's own frame and reports cancellation, found before or
 * after the wait, as CancellationError.
 */
#include "platform/concurrency/Sleep.h"

#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "platform/concurrency/CancellationError.h"

namespace asio = boost::asio;

namespace platform::concurrency {

asio::awaitable<void> sleepFor(std::chrono::steady_clock::duration duration) {
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) throw CancellationError();
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    // as_tuple hands the error back as a value, so an aborted wait can be translated below.
    auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    // The timer may expire normally just as a cancellation arrives; then only the state shows it.
    if (error == asio::error::operation_aborted ||
        state.cancelled() != asio::cancellation_type::none) {
        throw CancellationError();
    }
    if (error) throw boost::system::system_error(error);
}

}  // namespace platform::concurrency
