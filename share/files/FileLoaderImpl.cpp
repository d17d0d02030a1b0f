// The targets side of the loader: the user's own devices.

#include "share/files/FileLoaderImpl.h"

#include "core/logging/BMLog.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/Runtime.h"

FileLoaderImpl::FileLoaderImpl(std::shared_ptr<LocalAPIClient> localAPIClient,
                               std::shared_ptr<FileUtil> fileUtils)
    : localAPIClient(std::move(localAPIClient)), fileUtils(std::move(fileUtils)) {}

boost::asio::awaitable<std::vector<FileTarget>> FileLoaderImpl::loadTargets() {
    co_return co_await platform::concurrency::runOn(
        platform::concurrency::sharedPool().get_executor(), loadTargetsHere());
}

boost::asio::awaitable<std::vector<FileTarget>> FileLoaderImpl::selfOwnedTargets(
    std::vector<FileTarget> targets) {
    co_return co_await platform::concurrency::runOn(
        platform::concurrency::sharedPool().get_executor(),
        selfOwnedTargetsHere(std::move(targets)));
}

boost::asio::awaitable<std::vector<FileTarget>> FileLoaderImpl::loadTargetsHere() {
    // A failed request is not caught here: it reaches the caller of loadTargets, whereas a failed
    // profile lookup only empties the list.
    auto targets = co_await localAPIClient->fileTargets();
    // Already on the pool, so the filter is awaited directly instead of being scheduled again
    // through selfOwnedTargets.
    co_return co_await selfOwnedTargetsHere(std::move(targets));
}

boost::asio::awaitable<std::vector<FileTarget>> FileLoaderImpl::selfOwnedTargetsHere(
    std::vector<FileTarget> targets) {
    std::optional<nwklocal::LoginProfile> profile;
    try {
        profile = co_await localAPIClient->currentProfile();
    } catch (...) {
        // Without knowing who we are, no device can be called our own.
    }
    // A lookup that threw and one that returned no profile both end here, with an empty list.
    if (!profile) {
        BMLog::shared().error("Failed to fetch self-user", LogTag::general);
        co_return std::vector<FileTarget>{};
    }
    // Refers into the local profile, which must outlive the loop.
    const crewcfg::UserProfile& user = profile->UserProfile;
    std::vector<FileTarget> own;
    for (auto& target : targets) {
        if (target.Node.User != user.ID) continue;
        // The node and URL are moved out, since targets is this coroutine's own copy; user is
        // copied because each kept target needs it.
        own.push_back(FileTarget{std::move(target.Node), std::move(target.PeerAPIURL), user});
    }
    co_return own;
}
