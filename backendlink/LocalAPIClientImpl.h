#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/CredentialFetcher.h"
#include "backendlink/DataCache.h"
#include "backendlink/HTTPMethod.h"
#include "backendlink/LocalAPIClient.h"
#include "backendlink/LocalAPIEndpoint.h"
#include "core/model/Coding.h"
#include "core/model/FileTracker.h"
#include "platform/foundation/url/URLComponents.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

// The LocalAPI client over HTTP on 127.0.0.1. Every request fetches fresh credentials from the
// credential fetcher; `credentialFetcher` and `versionMismatchErrorHandler` are touched only on
// the main actor. Make instances with std::make_shared: the version-mismatch notification holds
// the client weakly and is dropped for a client that is gone.
class LocalAPIClientImpl final : public LocalAPIClient,
                                 public std::enable_shared_from_this<LocalAPIClientImpl> {
  public:
    // What validateResponse gave: the body, or the error it raised.
    using ResponseOutcome = std::variant<std::vector<std::uint8_t>, std::exception_ptr>;

    // The process-wide client, made on first use. Its caches use the standard user defaults.
    static const std::shared_ptr<LocalAPIClientImpl>& shared();

    LocalAPIClientImpl();
    // Caches over another store (tests).
    explicit LocalAPIClientImpl(std::shared_ptr<OfflineStorage> storage);

    std::optional<std::string> currentSessionID;
    FileTracker fileTracker;
    const DataCache<std::vector<nwklocal::LoginProfile>> profilesCache;
    DataCache<nwklocal::LoginProfile> currentUserCache;
    std::function<void(const LocalAPIError&)> versionMismatchErrorHandler;
    std::shared_ptr<CredentialFetcher> credentialFetcher;

    // Fresh credentials, then http://127.0.0.1:<port>/localapi/v0/<endpoint>[/<path>] with basic
    // authentication as "self", the capability header, the extra headers and a 60-second
    // time-out. LocalAPIError::notConnected without a credential fetcher; the fetcher's errors
    // as they are; localAPIURLRequestError when no URL comes of it.
    boost::asio::awaitable<platform::net::URLRequest> makeRequest(
        LocalAPIEndpoint endpoint, std::optional<std::string> path, HTTPMethod method,
        std::optional<std::map<std::string, std::string>> headers = {},
        std::optional<std::vector<platform::foundation::URLQueryItem>> queryItems = {});

    // The body of an acceptable answer. Raises the transport error, localAPIBadResponse,
    // localAPIStatusError for a status above 299, or localAPIVersionMismatchError (and
    // notifies the handler) when the answer names another backend version.
    std::vector<std::uint8_t> validateResponse(
        const std::optional<std::vector<std::uint8_t>>& data,
        const std::optional<platform::net::HTTPURLResponse>& response,
        const std::optional<platform::net::URLError>& error);

    // The value of the body, or notConnected for the backend's two "nothing to give" texts, or
    // the decoding error.
    template <class T>
    static T decodeResponse(const ResponseOutcome& outcome) {
        if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
            std::rethrow_exception(*error);
        }
        const auto& data = std::get<std::vector<std::uint8_t>>(outcome);
        const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
        try {
            return model::decodeDocument<T>(text);
        } catch (const model::DecodingError&) {
            if (text == "not connected" ||
                text == "file sharing not enabled by Brindlemesh admin") {
                throw LocalAPIError(LocalAPIError::Case::notConnected);
            }
            throw;
        }
    }

    // Main actor: hands the error to the handler, when one is set.
    boost::asio::awaitable<void> notifyVersionMismatch(LocalAPIError error);

    // The current login profile, remembered in `currentUserCache`; when the backend cannot
    // answer, the remembered one (or the cache's error).
    boost::asio::awaitable<nwklocal::LoginProfile> currentProfile() override;
    // The backend's receiving devices, in its order.
    boost::asio::awaitable<std::vector<FileTarget>> fileTargets() override;

    // Uploads every file at once on one session of its own with `delegate`; a file counts as
    // delivered on success and on a 409 answer. Never raises.
    boost::asio::awaitable<std::unordered_map<platform::foundation::URL, bool>> sendFiles(
        FileTarget target, std::vector<platform::foundation::URL> files,
        std::shared_ptr<platform::net::URLSessionDelegate> delegate,
        bool cleanUpTemporaryFiles) override;
    // A PUT of the file's bytes, streamed from disk, to file-put/<StableID>/<file name>.
    boost::asio::awaitable<void> sendFile(FileTarget target, platform::foundation::URL file,
                                          platform::net::URLSession session) override;
    // Deletes those of the files that lie inside the temporary directory; leaves the others.
    void removeTemporaryFiles(const std::vector<platform::foundation::URL>& files) override;

  private:
    using ProfileOutcome = std::variant<nwklocal::LoginProfile, std::exception_ptr>;

    boost::asio::awaitable<std::shared_ptr<CredentialFetcher>> readCredentialFetcher();
    boost::asio::awaitable<ProfileOutcome> settleProfileOnMain(ProfileOutcome outcome);
    boost::asio::awaitable<std::pair<platform::foundation::URL, bool>> deliver(
        FileTarget target, platform::foundation::URL file, platform::net::URLSession session);
    // validateResponse, logging the failed-request line when it raises.
    ResponseOutcome judged(const std::vector<std::uint8_t>& data,
                           const platform::net::HTTPURLResponse& response);
};
