// The two reads of the share extension: the file targets and the current profile.

#include "backendlink/ErrorDescription.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "core/logging/BMLog.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/Runtime.h"
#include "platform/net/URLSession.h"

// Turns the throw of validateResponse into a value, which decodeResponse later rethrows. There is
// no transport error to pass on: data and response both exist by now.
LocalAPIClientImpl::ResponseOutcome LocalAPIClientImpl::judged(
    const std::vector<std::uint8_t>& data, const platform::net::HTTPURLResponse& response) {
    try {
        return validateResponse(data, response, std::nullopt);
    } catch (...) {
        BMLog::shared().error(
            "LocalAPI request to <none> failed with " + describeError(std::current_exception()),
            LogTag::general);
        return std::current_exception();
    }
}

boost::asio::awaitable<std::vector<FileTarget>> LocalAPIClientImpl::fileTargets() {
    auto request = co_await makeRequest(LocalAPIEndpoint::fileTargets, std::nullopt,
                                        HTTPMethod::get, std::nullopt, std::nullopt);
    // Replaces the 60 seconds set by makeRequest, so that a read gives up sooner than an upload.
    request.timeoutInterval = 15.0;
    auto [data, response] = co_await platform::net::URLSession::shared().data(request);
    co_return decodeResponse<std::vector<FileTarget>>(judged(data, response));
}

boost::asio::awaitable<nwklocal::LoginProfile> LocalAPIClientImpl::currentProfile() {
    // A null exception_ptr as a placeholder; each path through the try blocks replaces it, with a
    // profile or a real error, before it is settled.
    ProfileOutcome outcome = std::exception_ptr();
    try {
        auto request = co_await makeRequest(LocalAPIEndpoint::profilesCurrent, std::nullopt,
                                            HTTPMethod::get, std::nullopt, std::nullopt);
        request.timeoutInterval = 15.0;
        auto [data, response] = co_await platform::net::URLSession::shared().data(request);
        const ResponseOutcome validated = judged(data, response);
        try {
            outcome = decodeResponse<nwklocal::LoginProfile>(validated);
        } catch (...) {
            outcome = std::current_exception();
        }
    } catch (...) {
        outcome = std::current_exception();
    }

    // C++ forbids co_await inside a catch handler, so the failure is carried out of the try blocks
    // as a value and settled here. The hop is needed because the settling step uses
    // currentUserCache on the main executor.
    outcome = co_await platform::concurrency::runOn(platform::concurrency::mainExecutor(),
                                                    settleProfileOnMain(std::move(outcome)));

    // An error left at this point means that both the request and the cache failed; the one logged
    // and rethrown is the cache's.
    if (auto* profile = std::get_if<nwklocal::LoginProfile>(&outcome)) co_return *profile;
    const auto error = std::get<std::exception_ptr>(outcome);
    BMLog::shared().error("Failed to current profile: " + describeError(error), LogTag::general);
    std::rethrow_exception(error);
}

// Success refreshes the cache and passes through unchanged. Failure is swapped for the cache's
// result: if the request times out and a profile was stored earlier, the caller gets that profile
// and no sign of the time-out.
boost::asio::awaitable<LocalAPIClientImpl::ProfileOutcome> LocalAPIClientImpl::settleProfileOnMain(
    ProfileOutcome outcome) {
    if (const auto* profile = std::get_if<nwklocal::LoginProfile>(&outcome)) {
        try {
            currentUserCache.set(*profile);
        } catch (...) {
            // A profile that cannot be remembered is still the answer.
        }
        co_return outcome;
    }
    // The request's own error gives way to what the cache holds.
    ProfileOutcome cached = std::exception_ptr();
    // The cache's own exception becomes the outcome, so currentProfile has one place that logs and
    // rethrows.
    try {
        cached = currentUserCache.get();
    } catch (...) {
        cached = std::current_exception();
    }
    co_return cached;
}
