#pragma once

#include <boost/asio/awaitable.hpp>

#include "backendlink/LocalAPICredentials.h"

// What talks to the backend on the app's behalf. Of its requirements only the credentials are
// declared: the backend credential fetchers forward to it; nothing else here uses the rest.
class BackendMessenger {
  public:
    virtual ~BackendMessenger() = default;

    virtual boost::asio::awaitable<LocalAPICredentials> localAPICredentials() = 0;
};
