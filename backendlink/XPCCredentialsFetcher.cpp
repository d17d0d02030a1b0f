#include "backendlink/XPCCredentialsFetcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backendlink/NetworkExtensionXPCInterface.h"
#include "backendlink/XPCBridgeError.h"
#include "platform/concurrency/Timeout.h"

using platform::concurrency::Continuation;
using platform::xpc::Value;

boost::asio::awaitable<LocalAPICredentials> XPCCredentialsFetcher::getCredentials() const {
    std::function<std::exception_ptr()> onTimeout = [] {
        return std::make_exception_ptr(XPCBridgeError(XPCBridgeError::Case::noNetExtHandler));
    };
    // The time-out is armed before the message goes out (withTimeout schedules it first).
    std::function<void(Continuation<LocalAPICredentials>)> body =
        [proxy = proxy](Continuation<LocalAPICredentials> continuation) {
            auto onReply = [continuation](std::vector<Value> arguments) {
                // A reply that comes after the time-out finds the continuation claimed and is
                // dropped; decoding only happens for the winner.
                if (continuation.isResumed()) return;
                std::vector<std::uint8_t> data;
                if (!arguments.empty() && arguments[0].data()) data = *arguments[0].data();
                std::optional<LocalAPICredentials> credentials;
                std::exception_ptr failure;
                try {
                    credentials = LocalAPICredentials::decode(data);
                } catch (...) {
                    failure = std::current_exception();
                }
                // Resumed outside the catch block, so that the waiter's thread is the last
                // owner of the error.
                if (failure) {
                    continuation.resumeThrowing(std::move(failure));
                } else {
                    continuation.resume(std::move(*credentials));
                }
            };
            proxy.invoke(kLocalAPICredentialsSelector, {}, std::move(onReply));
        };
    // Far beyond any sensible wait, and still clear of the clock's overflow.
    const std::uint64_t nanos = std::min<std::uint64_t>(timeoutNanos, std::uint64_t(1) << 62);
    co_return co_await platform::concurrency::withTimeout<LocalAPICredentials>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(nanos)), std::move(onTimeout),
        std::move(body));
}
