#include "platform/concurrency/DispatchQueue.h"

#include <memory>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/detail/Spawn.h"

namespace asio = boost::asio;

namespace platform::concurrency {

namespace {

// An exception must not unwind into the executor: on the pool it would end the process, on
// the main context it would end runMain.
std::function<void()> guarded(std::function<void()> work) {
    return [work = std::move(work)] {
        try {
            work();
        } catch (...) {
            detail::reportEscapedException("dispatched work", std::current_exception());
        }
    };
}

}  // namespace

DispatchQueue::DispatchQueue(std::string label, asio::any_io_executor executor)
    : label_(std::move(label)), executor_(std::move(executor)) {}

DispatchQueue::DispatchQueue(std::string label)
    : DispatchQueue(std::move(label), asio::make_strand(sharedPool().get_executor())) {}

DispatchQueue DispatchQueue::main() {
    return DispatchQueue("main", mainExecutor());
}

DispatchQueue DispatchQueue::global(QoS qos) {
    (void)qos;
    return DispatchQueue("global", sharedPool().get_executor());
}

void DispatchQueue::async(std::function<void()> work) const {
    asio::post(executor_, guarded(std::move(work)));
}

void DispatchQueue::async(const DispatchWorkItem& item) const {
    async([item] { item.perform(); });
}

void DispatchQueue::asyncAfter(std::chrono::steady_clock::duration delay,
                               std::function<void()> work) const {
    // The timer is this call's alone until its handler runs, so no lock is needed around it.
    auto timer = std::make_shared<asio::steady_timer>(executor_, delay);
    timer->async_wait(
        [timer, work = guarded(std::move(work))](const boost::system::error_code& error) {
            if (!error) work();
        });
}

void DispatchQueue::asyncAfter(std::chrono::steady_clock::duration delay,
                               const DispatchWorkItem& item) const {
    asyncAfter(delay, [item] { item.perform(); });
}

}  // namespace platform::concurrency
