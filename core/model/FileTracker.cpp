/*
 * Runs every read and change of the list as a coroutine on the tracker's actor, so that they do
 * not overlap. Readers get a copy, which later changes do not touch.
 */
#include "core/model/FileTracker.h"

#include <utility>

namespace concurrency = platform::concurrency;

FileTracker::FileTracker() = default;

FileTracker::~FileTracker() = default;

boost::asio::awaitable<std::vector<WaitingFile>> FileTracker::readOnActor() {
    co_return filesInProgress_;
}

boost::asio::awaitable<void> FileTracker::changeOnActor(
    std::function<void(std::vector<WaitingFile>&)> change) {
    change(filesInProgress_);
    co_return;
}

boost::asio::awaitable<std::vector<WaitingFile>> FileTracker::filesInProgress() {
    co_return co_await concurrency::onActor(actor_, readOnActor());
}

boost::asio::awaitable<void> FileTracker::setFilesInProgress(std::vector<WaitingFile> files) {
    // Mutable, because the captured list is moved out when the closure runs; it is good for one
    // call.
    auto replace = [list = std::move(files)](std::vector<WaitingFile>& current) mutable {
        current = std::move(list);
    };
    co_await concurrency::onActor(actor_, changeOnActor(std::move(replace)));
}

// Reading the list and then setting it takes two turns, between which another change could be
// lost; this needs one.
boost::asio::awaitable<void> FileTracker::modifyFilesInProgress(
    std::function<void(std::vector<WaitingFile>&)> change) {
    co_await concurrency::onActor(actor_, changeOnActor(std::move(change)));
}
