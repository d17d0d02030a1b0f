#pragma once

#include <functional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/model/WaitingFile.h"
#include "platform/concurrency/Actor.h"

// The list of files in progress, kept on an actor of its own: the list is only touched on the
// tracker's executor, and every access from outside hops there and back.
class FileTracker {
  public:
    FileTracker();
    virtual ~FileTracker();
    FileTracker(const FileTracker&) = delete;
    FileTracker& operator=(const FileTracker&) = delete;

    virtual boost::asio::awaitable<std::vector<WaitingFile>> filesInProgress();
    virtual boost::asio::awaitable<void> setFilesInProgress(std::vector<WaitingFile> files);
    // Changes the list in place, in one turn of the actor.
    virtual boost::asio::awaitable<void> modifyFilesInProgress(
        std::function<void(std::vector<WaitingFile>&)> change);

    const platform::concurrency::Actor& actor() const { return actor_; }

  private:
    boost::asio::awaitable<std::vector<WaitingFile>> readOnActor();
    boost::asio::awaitable<void> changeOnActor(
        std::function<void(std::vector<WaitingFile>&)> change);

    platform::concurrency::Actor actor_;
    std::vector<WaitingFile> filesInProgress_;
};
