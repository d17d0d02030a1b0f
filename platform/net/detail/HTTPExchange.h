#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/detail/ConnectionPool.h"

namespace platform::net::detail {

struct ExchangeCallbacks {
    // After each piece of the body went out.
    std::function<void(std::int64_t bytesSent, std::int64_t totalBytesSent,
                       std::int64_t totalBytesExpectedToSend)>
        bodySent;
    // When set, the response body goes here piece by piece as it arrives (a stream that never
    // ends still reaches its reader), and `finished` gets none of it.
    std::function<void(std::vector<std::uint8_t> data)> dataReceived;
    // Exactly once, at the end: a response and its body, or an error.
    std::function<void(std::optional<HTTPURLResponse> response, std::vector<std::uint8_t> data,
                       std::optional<URLError> error)>
        finished;
};

// One request and its response, on a strand of the shared pool, over a connection that the
// session's pool grants: a kept-alive one of an earlier exchange with the same host, or a new
// one. The Beast code lives only in this type's source file.
class HTTPExchange {
  public:
    // Starts at once. `bodyFile` (a local path) is the body when given, else request.httpBody.
    static std::shared_ptr<HTTPExchange> start(URLRequest request,
                                               std::optional<std::string> bodyFile,
                                               ExchangeCallbacks callbacks,
                                               std::shared_ptr<ConnectionPool> pool);
    // Ends the exchange with "cancelled" unless it already finished.
    void cancel();

    struct Impl;
    explicit HTTPExchange(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::net::detail
