#include "platform/concurrency/detail/Spawn.h"

#include <cstdio>
#include <string>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "platform/concurrency/CancellationError.h"

namespace asio = boost::asio;

namespace platform::concurrency::detail {

namespace {

// Cancellation is cooperative, as on the original platform: only the suspension points that
// know about it (sleepFor, continuations, checkCancellation) throw. Asio's default would make
// every later co_await of a cancelled coroutine throw, so a cancelled task could not even hop
// to the main actor to publish that it stopped.
asio::awaitable<void> cooperative(asio::awaitable<void> body,
                                  std::shared_ptr<asio::cancellation_signal> cancelAtStart = {}) {
    co_await asio::this_coro::throw_if_cancelled(false);
    if (cancelAtStart) cancelAtStart->emit(asio::cancellation_type::terminal);
    auto state = co_await asio::this_coro::cancellation_state;
    try {
        co_await std::move(body);
    } catch (const boost::system::system_error& error) {
        // A plain Asio operation aborted by our cancellation reads as one.
        if (error.code() == asio::error::operation_aborted &&
            state.cancelled() != asio::cancellation_type::none) {
            throw CancellationError();
        }
        throw;
    }
}

}  // namespace

void spawn(asio::any_io_executor executor, asio::awaitable<void> body, asio::cancellation_slot slot,
           std::function<void(std::exception_ptr)> done) {
    asio::co_spawn(executor, cooperative(std::move(body)),
                   asio::bind_cancellation_slot(
                       slot, [done = std::move(done)](std::exception_ptr error) { done(error); }));
}

asio::awaitable<void> spawnAndWait(asio::any_io_executor executor, asio::awaitable<void> body) {
    if ((co_await asio::this_coro::cancellation_state).cancelled() ==
        asio::cancellation_type::none) {
        // The caller's later cancellation reaches the piece through co_spawn.
        co_await asio::co_spawn(executor, cooperative(std::move(body)), asio::use_awaitable);
        co_return;
    }
    // The caller was cancelled already, and that will not be emitted again: the piece starts
    // cancelled through a signal of its own, which it emits itself once it runs on its executor.
    auto signal = std::make_shared<asio::cancellation_signal>();
    co_await asio::co_spawn(executor, cooperative(std::move(body), signal),
                            asio::bind_cancellation_slot(signal->slot(), asio::use_awaitable));
}

void reportEscapedException(std::string_view what, std::exception_ptr error) noexcept {
    try {
        std::string description = "unknown exception";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            description = e.what();
        } catch (...) {
        }
        std::string line = std::string(what) + " failed: " + description + "\n";
        // One write per line, so that lines from several threads do not interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        std::fputs("exception report failed\n", stderr);
    }
}

}  // namespace platform::concurrency::detail
