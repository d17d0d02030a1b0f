#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/net/URLError.h"

namespace platform::net {

class URLSession;
class URLSessionTask;

// Receives a session's task events, always on the session's delegate queue (a serial queue),
// one at a time and in order. Every callback does nothing unless overridden.
class URLSessionDelegate {
  public:
    virtual ~URLSessionDelegate();

    // After each piece of a request body has gone out.
    virtual void didSendBodyData(const URLSession& session, const URLSessionTask& task,
                                 std::int64_t bytesSent, std::int64_t totalBytesSent,
                                 std::int64_t totalBytesExpectedToSend);
    // A piece of the response body of a task that has no completion handler, as it arrives;
    // the pieces come in order, before the task's completion.
    virtual void didReceiveData(const URLSession& session, const URLSessionTask& task,
                                const std::vector<std::uint8_t>& data);
    // The end of a task that has no completion handler: no error means it succeeded.
    virtual void didCompleteWithError(const URLSession& session, const URLSessionTask& task,
                                      const std::optional<URLError>& error);
    // The last callback of an invalidated session; it then lets go of its delegate.
    virtual void didBecomeInvalidWithError(const URLSession& session,
                                           const std::optional<URLError>& error);
};

}  // namespace platform::net
