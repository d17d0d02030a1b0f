#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/UUID.h"
#include "platform/concurrency/Actor.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDelegate.h"

// Turns the notification bus's byte stream, as a data task delivers it in chunks, into
// newline-terminated blocks for one active handler, and hands transport errors on.
//
// An actor: its state is touched only on actor(). The session's callbacks arrive on the
// session's delegate queue and hop onto the actor, each in a task of its own that holds the
// reader weakly, so a released reader ends the work.
class MessageReader : public platform::net::URLSessionDelegate,
                      public std::enable_shared_from_this<MessageReader> {
  public:
    using Data = std::vector<std::uint8_t>;
    using MessageHandler = std::function<void(const Data&)>;
    using ErrorHandler = std::function<void(const platform::net::URLError&)>;

    static std::shared_ptr<MessageReader> create();

    const platform::concurrency::Actor& actor() const { return actor_; }

    // Actor state: on actor() only.
    const Data& buffer() const { return buffer_; }
    const std::optional<platform::net::URLSession>& nwkWatchSession() const {
        return nwkWatchSession_;
    }
    void setNwkWatchSession(std::optional<platform::net::URLSession> session) {
        nwkWatchSession_ = std::move(session);
    }
    const ErrorHandler& errorHandler() const { return errorHandler_; }
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    const MessageHandler& activeMessageHandler() const { return activeMessageHandler_; }
    const std::map<std::string, MessageHandler>& handlers() const { return handlers_; }

    // Registers a handler under its id and makes it the active one: a later handler replaces
    // the earlier as the receiver of blocks. On actor() only.
    void addHandler(const model::UUID& id, MessageHandler handler);
    // Drops the handler; when it was the active one, blocks have no receiver until the next.
    void removeHandler(const model::UUID& id);

    // A session with this reader as its delegate, kept in nwkWatchSession, and one data task
    // for the request, started. On actor() only.
    void watch(platform::net::URLRequest request);
    // Cancels the watch session's tasks and lets it go. On actor() only.
    void stopWatching();

    // One chunk of the stream. Without an active handler the chunk is logged and dropped;
    // otherwise it joins the buffer, and a buffer that now ends in a line feed goes to the
    // handler whole (several lines at once, if so) and is emptied. On actor() only.
    void process(Data chunk);

    void didReceiveData(const platform::net::URLSession& session,
                        const platform::net::URLSessionTask& task, const Data& data) override;
    void didCompleteWithError(const platform::net::URLSession& session,
                              const platform::net::URLSessionTask& task,
                              const std::optional<platform::net::URLError>& error) override;

  private:
    MessageReader() = default;

    platform::concurrency::Actor actor_;
    Data buffer_;
    std::optional<platform::net::URLSession> nwkWatchSession_;
    ErrorHandler errorHandler_;
    MessageHandler activeMessageHandler_;
    std::optional<std::string> activeHandlerID_;
    std::map<std::string, MessageHandler> handlers_;
};
