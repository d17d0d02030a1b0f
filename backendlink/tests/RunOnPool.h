#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/concurrency/Runtime.h"

namespace backendlinktest {

// Runs a coroutine on the shared pool and waits for its result (or exception).
template <class T>
T runOnPool(boost::asio::awaitable<T> body) {
    auto future = boost::asio::co_spawn(platform::concurrency::sharedPool().get_executor(),
                                        std::move(body), boost::asio::use_future);
    return future.get();
}

}  // namespace backendlinktest
