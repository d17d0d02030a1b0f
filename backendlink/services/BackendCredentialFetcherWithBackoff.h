#pragma once

#include <cstdint>
#include <memory>

#include "backendlink/CredentialFetcher.h"
#include "backendlink/services/BackendMessenger.h"

// Credentials from the app's backend messenger, with a cap on failures that the app's retry
// logic reads. Releasing it releases the messenger.
class BackendCredentialFetcherWithBackoff final : public CredentialFetcher {
  public:
    BackendCredentialFetcherWithBackoff(std::shared_ptr<BackendMessenger> backend,
                                        std::uint64_t kMaxCredentialsFailures = 5)
        : backend(std::move(backend)), kMaxCredentialsFailures(kMaxCredentialsFailures) {}

    boost::asio::awaitable<LocalAPICredentials> getCredentials() const override {
        return backend->localAPICredentials();
    }

    const std::shared_ptr<BackendMessenger> backend;
    const std::uint64_t kMaxCredentialsFailures;
};
