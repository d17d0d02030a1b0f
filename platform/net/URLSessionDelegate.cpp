/*
 * Supplies the empty bodies that run when a delegate leaves a callback out, so the event is simply
 * dropped.
 */
#include "platform/net/URLSessionDelegate.h"

namespace platform::net {

URLSessionDelegate::~URLSessionDelegate() = default;

void URLSessionDelegate::didSendBodyData(const URLSession&, const URLSessionTask&, std::int64_t,
                                         std::int64_t, std::int64_t) {}
// Without an override the bytes are lost, as the task keeps no copy of them.
void URLSessionDelegate::didReceiveData(const URLSession&, const URLSessionTask&,
                                        const std::vector<std::uint8_t>&) {}
// An error ignored here can still be read from the task's error().
void URLSessionDelegate::didCompleteWithError(const URLSession&, const URLSessionTask&,
                                              const std::optional<URLError>&) {}
void URLSessionDelegate::didBecomeInvalidWithError(const URLSession&,
                                                   const std::optional<URLError>&) {}

}  // namespace platform::net
