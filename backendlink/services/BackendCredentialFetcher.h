#pragma once

#include <memory>

#include "backendlink/CredentialFetcher.h"
#include "backendlink/services/BackendMessenger.h"

// Credentials from the app's backend messenger. Releasing it releases the messenger.
class BackendCredentialFetcher final : public CredentialFetcher {
  public:
    explicit BackendCredentialFetcher(std::shared_ptr<BackendMessenger> backend)
        : backend(std::move(backend)) {}

    boost::asio::awaitable<LocalAPICredentials> getCredentials() const override {
        return backend->localAPICredentials();
    }

    const std::shared_ptr<BackendMessenger> backend;
};
