#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/FileTarget.h"
#include "backendlink/LocalAPIError.h"
#include "core/model/nwklocal/LoginProfile.h"
#include "platform/foundation/url/URL.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDelegate.h"

// The share extension's way to the backend's LocalAPI. `LocalAPIClientImpl` is the one
// implementation; its fields (credential fetcher, caches, version-mismatch handler) are reached
// on it directly.
class LocalAPIClient {
  public:
    virtual ~LocalAPIClient() = default;

    virtual boost::asio::awaitable<nwklocal::LoginProfile> currentProfile() = 0;
    virtual boost::asio::awaitable<std::vector<FileTarget>> fileTargets() = 0;
    virtual boost::asio::awaitable<std::unordered_map<platform::foundation::URL, bool>> sendFiles(
        FileTarget target, std::vector<platform::foundation::URL> files,
        std::shared_ptr<platform::net::URLSessionDelegate> delegate,
        bool cleanUpTemporaryFiles) = 0;
    virtual boost::asio::awaitable<void> sendFile(FileTarget target, platform::foundation::URL file,
                                                  platform::net::URLSession session) = 0;
    virtual void removeTemporaryFiles(const std::vector<platform::foundation::URL>& files) = 0;
};
