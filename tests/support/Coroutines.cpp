#include "tests/support/Coroutines.h"

#include <boost/asio/steady_timer.hpp>

namespace bmtest {

namespace concurrency = platform::concurrency;

bool serveMainUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        boost::asio::steady_timer turn(concurrency::mainContext(), std::chrono::milliseconds(5));
        // A turn cut short by another stopMain() is cancelled and must not stop a later run.
        turn.async_wait([](const boost::system::error_code& error) {
            if (!error) concurrency::stopMain();
        });
        concurrency::runMain();
    }
    return true;
}

void drainMain() {
    bool done = false;
    boost::asio::post(concurrency::mainContext(), [&] {
        done = true;
        concurrency::stopMain();
    });
    while (!done)
        concurrency::runMain();
}

}  // namespace bmtest
