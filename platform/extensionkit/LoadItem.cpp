/*
 * Turns the callback form of NSItemProvider::loadItem into an awaitable: the body given to
 * withContinuation starts the load, and the load's completion resumes the waiting coroutine.
 */
#include "platform/extensionkit/LoadItem.h"

#include "platform/concurrency/Continuation.h"

namespace platform::extensionkit {

boost::asio::awaitable<LoadedItem> loadItem(std::shared_ptr<const NSItemProvider> provider,
                                            std::string typeIdentifier) {
    using platform::concurrency::Continuation;
    // Captures its own copies of the provider pointer and the identifier.
    std::function<void(Continuation<LoadedItem>)> body =
        [provider, typeIdentifier](Continuation<LoadedItem> continuation) {
            provider->loadItem(typeIdentifier, [continuation](std::optional<LoadedItem> item,
                                                              std::exception_ptr error) {
                if (error) {
                    continuation.resumeThrowing(error);
                } else {
                    // Without an error the item is set, so the dereference is valid.
                    continuation.resume(std::move(*item));
                }
            });
        };
    co_return co_await platform::concurrency::withContinuation<LoadedItem>(std::move(body));
}

}  // namespace platform::extensionkit
