#include "platform/concurrency/Continuation.h"

#include <atomic>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/concurrency/CancellationError.h"

namespace asio = boost::asio;

namespace platform::concurrency {

const char* ContinuationDropped::what() const noexcept {
    return "continuation dropped without being resumed";
}

namespace detail {

class ContinuationCore {
  public:
    std::atomic<bool> claimed{false};
    // Both are set before the body runs, that is before any handle exists, and afterwards only
    // the claim winner touches them.
    std::optional<asio::any_completion_handler<void(std::exception_ptr)>> handler;
    asio::any_io_executor executor;  // tracks work, so a context does not run dry while we wait
};

std::shared_ptr<ContinuationCore> makeContinuationCore() {
    return std::make_shared<ContinuationCore>();
}

bool claimContinuation(ContinuationCore& core) noexcept {
    return !core.claimed.exchange(true, std::memory_order_acq_rel);
}

bool isContinuationClaimed(const ContinuationCore& core) noexcept {
    return core.claimed.load(std::memory_order_acquire);
}

void finishContinuation(ContinuationCore& core, std::exception_ptr error) noexcept {
    auto handler = std::move(*core.handler);
    core.handler.reset();
    auto executor = std::move(core.executor);
    // Always posted, never run inline: the resumer may hold locks, or be the cancellation
    // handler that the completion is about to remove.
    asio::post(executor,
               [handler = std::move(handler), error]() mutable { std::move(handler)(error); });
}

asio::awaitable<void> suspendContinuation(std::shared_ptr<ContinuationCore> core,
                                          std::function<void()> start) {
    // A cancellation that came earlier will not be emitted again.
    if ((co_await asio::this_coro::cancellation_state).cancelled() !=
        asio::cancellation_type::none) {
        throw CancellationError();
    }
    // Named, not written into the co_await: g++ 12 destroys such a lambda twice.
    auto initiation = [core, start = std::move(start)](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        core->executor = asio::prefer(asio::get_associated_executor(handler),
                                      asio::execution::outstanding_work.tracked);
        core->handler.emplace(std::move(handler));
        // Honouring the slot is what lets a `||` race or a task's cancellation end the wait
        // now instead of when the other side finally calls back.
        if (slot.is_connected()) {
            slot.assign([core](asio::cancellation_type type) {
                if (type != asio::cancellation_type::none && claimContinuation(*core)) {
                    finishContinuation(*core, std::make_exception_ptr(CancellationError()));
                }
            });
        }
        start();
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
        std::move(initiation), asio::use_awaitable);
}

}  // namespace detail

}  // namespace platform::concurrency
