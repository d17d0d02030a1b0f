/*
 * Carries a watch request's data from the session's callbacks to the registered handlers. watch()
 * makes the reader the session's delegate; didReceiveData() then queues each chunk on the actor,
 * where process() gathers bytes into blocks. Failures also pass through the actor, but leave it
 * before the error handler runs. Methods that assert actor_.isCurrent() must be called on the
 * actor.
 */
#include "core/bus/MessageReader.h"

#include <cassert>

#include "core/logging/BMLog.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"

using platform::net::URLError;

std::shared_ptr<MessageReader> MessageReader::create() {
    return std::shared_ptr<MessageReader>(new MessageReader());
}

void MessageReader::addHandler(const model::UUID& id, MessageHandler handler) {
    assert(actor_.isCurrent());
    // Copied, not moved, because the same handler is also stored as the active one below. A
    // repeated id overwrites its entry.
    handlers_[id.uuidString()] = handler;
    activeHandlerID_ = id.uuidString();
    activeMessageHandler_ = std::move(handler);
}

void MessageReader::removeHandler(const model::UUID& id) {
    assert(actor_.isCurrent());
    handlers_.erase(id.uuidString());
    // No earlier handler takes over: after adding A then B, removing B leaves A in the map but
    // nothing active.
    if (activeHandlerID_ == id.uuidString()) {
        activeHandlerID_.reset();
        activeMessageHandler_ = nullptr;
    }
}

void MessageReader::watch(platform::net::URLRequest request) {
    assert(actor_.isCurrent());
    stopWatching();
    platform::net::URLSession session(shared_from_this());
    nwkWatchSession_ = session;
    session.dataTask(std::move(request)).resume();
}

void MessageReader::stopWatching() {
    assert(actor_.isCurrent());
    if (nwkWatchSession_) nwkWatchSession_->invalidateAndCancel();
    nwkWatchSession_.reset();
}

void MessageReader::process(Data chunk) {
    assert(actor_.isCurrent());
    if (!activeMessageHandler_) {
        BMLog::shared().error("No message handler for incoming data", LogTag::nwkBus);
        return;
    }
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    // Only the last byte is tested: "x\ny" waits, and a following "\n" sends "x\ny\n" as one
    // block.
    if (!buffer_.empty() && buffer_.back() == '\n') {
        // The handler sees buffer_ itself, cleared right afterwards, so it must copy what it
        // keeps.
        activeMessageHandler_(buffer_);
        buffer_.clear();
    }
}

void MessageReader::didReceiveData(const platform::net::URLSession&,
                                   const platform::net::URLSessionTask&, const Data& data) {
    std::weak_ptr<MessageReader> weak = weak_from_this();
    // The chunk is copied because the task may run after this call has returned.
    auto work = [weak, chunk = data]() -> boost::asio::awaitable<void> {
        // Runs on the actor: the task was started on its executor.
        auto reader = weak.lock();
        if (!reader) co_return;
        reader->process(chunk);
    };
    platform::concurrency::detach(actor_.executor(), std::move(work));
}

void MessageReader::didCompleteWithError(const platform::net::URLSession&,
                                         const platform::net::URLSessionTask&,
                                         const std::optional<URLError>& error) {
    if (!error) return;
    if (error->domain() == std::string_view(URLError::errorDomain) &&
        error->code() == URLError::Code::cancelled) {
        return;
    }
    std::weak_ptr<MessageReader> weak = weak_from_this();
    auto work = [weak, failure = *error]() -> boost::asio::awaitable<void> {
        auto reader = weak.lock();
        if (!reader) co_return;
        // Copied while still on the actor, as errorHandler_ must not be read after the hop.
        ErrorHandler handler = reader->errorHandler();
        // Keeps this task from holding the reader alive while the handler runs.
        reader.reset();
        // Called off the actor.
        co_await platform::concurrency::hopTo(platform::concurrency::sharedPool().get_executor());
        if (handler) handler(failure);
    };
    platform::concurrency::detach(actor_.executor(), std::move(work));
}
