#pragma once

#include <cstdint>

#include "backendlink/CredentialFetcher.h"
#include "platform/xpc/RemoteProxy.h"

// Asks the network extension for the LocalAPI credentials, afresh at every call, and gives up
// after `timeoutNanos`. An immutable value; every call is independent of the others.
class XPCCredentialsFetcher final : public CredentialFetcher {
  public:
    XPCCredentialsFetcher(platform::xpc::RemoteProxy proxy, std::uint64_t timeoutNanos)
        : proxy(std::move(proxy)), timeoutNanos(timeoutNanos) {}

    // The credentials of the reply, or model::DecodingError when the reply is not an object
    // with string "port" and "token", or XPCBridgeError::noNetExtHandler when no reply came in
    // time. Whichever of reply and time-out comes first wins; the other is dropped.
    boost::asio::awaitable<LocalAPICredentials> getCredentials() const override;

    // The network extension's proxy (NetworkExtensionXPCInterface).
    const platform::xpc::RemoteProxy proxy;
    const std::uint64_t timeoutNanos;
};
