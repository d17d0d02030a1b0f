#include "backendlink/LocalAPIClientImpl.h"

#include <charconv>

#include "backendlink/ErrorDescription.h"
#include "backendlink/GoError.h"
#include "backendlink/UserDefaultsStorage.h"
#include "core/logging/BMLog.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/NeverDestroyed.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/text/UTF16.h"
#include "platform/foundation/url/Base64.h"
#include "platform/foundation/version/BuildVersion.h"

namespace {

using platform::foundation::URLComponents;
using platform::net::HTTPURLResponse;
using platform::net::URLRequest;

// The port text read strictly: an optional sign, decimal digits and nothing else, within 64 bits.
// A negative number is no port.
std::optional<std::int64_t> portFromText(std::string_view text) {
    // from_chars does not accept a plus sign, so it is dropped first: "+80" reads as 80, while a
    // lone "+" becomes empty and gives no port.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && text.front() == '-' && text.size() > 1 && text[1] != '+' &&
        text[1] != '-') {
        negative = true;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (negative) {
        // from_chars takes the minus sign itself; anything else must be a digit.
        for (const char* p = first + 1; p != last; ++p) {
            if (*p < '0' || *p > '9') return std::nullopt;
        }
    } else {
        for (const char* p = first; p != last; ++p) {
            if (*p < '0' || *p > '9') return std::nullopt;
        }
    }
    // The loops have checked the characters, so what can still fail here is the range:
    // "9223372036854775808" is one above the 64-bit maximum and gives no port. "-5" parses and is
    // turned away by the sign test below.
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    if (value < 0) return std::nullopt;
    return value;
}

}  // namespace

const std::shared_ptr<LocalAPIClientImpl>& LocalAPIClientImpl::shared() {
    // A function-local static is initialised once, even when several threads arrive together.
    // make_shared also sets up the ownership that weak_from_this relies on.
    static const platform::concurrency::NeverDestroyed<std::shared_ptr<LocalAPIClientImpl>> client(
        std::make_shared<LocalAPIClientImpl>());
    return *client;
}

LocalAPIClientImpl::LocalAPIClientImpl() : LocalAPIClientImpl(UserDefaultsStorage::standard()) {}

// Both caches work on the same storage and are told apart by their key strings alone, so the two
// keys must differ.
LocalAPIClientImpl::LocalAPIClientImpl(std::shared_ptr<OfflineStorage> storage)
    : profilesCache(storage, "brindlemesh.cached.profiles"),
      currentUserCache(storage, "brindlemesh.cached.currentProfile") {}

// A coroutine of its own so that makeRequest can run the read of the field on the main executor.
// It returns a shared_ptr copy, which keeps the fetcher alive through getCredentials even if the
// field is replaced meanwhile.
boost::asio::awaitable<std::shared_ptr<CredentialFetcher>>
LocalAPIClientImpl::readCredentialFetcher() {
    co_return credentialFetcher;
}

boost::asio::awaitable<URLRequest> LocalAPIClientImpl::makeRequest(
    LocalAPIEndpoint endpoint, std::optional<std::string> path, HTTPMethod method,
    std::optional<std::map<std::string, std::string>> headers,
    std::optional<std::vector<platform::foundation::URLQueryItem>> queryItems) {
    auto fetcher = co_await platform::concurrency::runOn(platform::concurrency::mainExecutor(),
                                                         readCredentialFetcher());
    if (!fetcher) {
        BMLog::shared().debug("LocalAPI - no credential fetcher set", LogTag::general);
        throw LocalAPIError(LocalAPIError::Case::notConnected);
    }
    const LocalAPICredentials credentials = co_await fetcher->getCredentials();

    // For filePut with path "n1/a.txt" this gives "file-put/n1/a.txt", and the URL path becomes
    // "/localapi/v0/file-put/n1/a.txt".
    std::string fullPath(rawValue(endpoint));
    if (path) fullPath += "/" + *path;

    URLComponents components;
    components.scheme = "http";
    components.setHost("127.0.0.1");
    components.setPort(portFromText(credentials.port));
    components.setPath("/localapi/v0/" + fullPath);
    if (queryItems) components.setQueryItems(*queryItems);

    auto url = components.url();
    if (!url) {
        // The token is not part of the components, it goes only into the Authorization header
        // below, so this line does not log it.
        BMLog::shared().error("Cannot generate LocalAPI URL using " + components.description(),
                              LogTag::general);
        throw LocalAPIError(LocalAPIError::Case::localAPIURLRequestError);
    }

    URLRequest request(*url, platform::net::CachePolicy::useProtocolCachePolicy, 60.0);
    request.httpMethod = std::string(rawValue(method));
    request.setValue("Basic " + platform::foundation::base64Encoded("self:" + credentials.token),
                     "Authorization");
    request.setValue("150", "Brindlemesh-Cap");
    if (headers) {
        for (const auto& [name, value] : *headers)
            request.setValue(value, name);
    }
    co_return request;
}

// The checks run from the outside in: transport error, missing answer, status, then version. A
// backend of another version that answers 500 is therefore reported as a status error, and the
// handler is not notified.
std::vector<std::uint8_t> LocalAPIClientImpl::validateResponse(
    const std::optional<std::vector<std::uint8_t>>& data,
    const std::optional<HTTPURLResponse>& response,
    const std::optional<platform::net::URLError>& error) {
    if (error) throw *error;
    if (!response || !data) throw LocalAPIError(LocalAPIError::Case::localAPIBadResponse);

    const int status = response->statusCode();
    // 299 still passes and 300 does not, so a redirect that reaches this point is an error as
    // well.
    if (status > 299) {
        const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        std::string body;
        // A body of {"Error": "no space"} is reduced to "no space". Bytes that are neither that
        // object nor UTF-8 leave the text empty, and the error then describes itself with a
        // localized text.
        try {
            body = model::decodeDocument<GoError>(text).Error;
        } catch (const std::exception&) {
            // Not the backend's error object: the body as text, when it is UTF-8.
            if (platform::foundation::isValidUTF8(text)) body = std::string(text);
        }
        throw LocalAPIError::statusError(status, std::move(body));
    }

    // An answer without this header passes unchecked. With it the two strings must be identical,
    // so "1.2" and "1.2.0" count as a mismatch.
    const auto fields = response->allHeaderFields();
    if (auto found = fields.find("Brindlemesh-Version"); found != fields.end()) {
        const std::string clientVersion(platform::foundation::buildVersion());
        if (found->second != clientVersion) {
            LocalAPIError mismatch = LocalAPIError::versionMismatch(clientVersion, found->second);
            // The task runs after this call has thrown, so it holds the client weakly and locks it
            // only for the duration of the notification.
            std::weak_ptr<LocalAPIClientImpl> weak = weak_from_this();
            auto notify = [weak, mismatch]() -> boost::asio::awaitable<void> {
                if (auto self = weak.lock()) co_await self->notifyVersionMismatch(mismatch);
            };
            // The captures live in the closure and not in the coroutine frame, so the closure has
            // to outlive the coroutine it starts. For that reason detach is given the function
            // object, not an awaitable already made from it.
            platform::concurrency::detach(platform::concurrency::mainExecutor(),
                                          std::function<boost::asio::awaitable<void>()>(notify));
            throw mismatch;
        }
    }
    return *data;
}

// The error is taken by value so that the coroutine frame owns it across the hop. The handler is
// read only after the hop, because it belongs to the main actor.
boost::asio::awaitable<void> LocalAPIClientImpl::notifyVersionMismatch(LocalAPIError error) {
    co_await platform::concurrency::hopToMain();
    if (versionMismatchErrorHandler) versionMismatchErrorHandler(error);
}
