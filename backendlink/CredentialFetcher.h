#pragma once

#include <boost/asio/awaitable.hpp>

#include "backendlink/LocalAPICredentials.h"

// Where the LocalAPI client gets fresh credentials before every request.
class CredentialFetcher {
  public:
    virtual ~CredentialFetcher() = default;

    // Throws what the source of the credentials raises.
    virtual boost::asio::awaitable<LocalAPICredentials> getCredentials() const = 0;
};
