/*
 * Records each reload request under a mutex, then sends the same request as one datagram to the
 * widget host's socket. The record is made first and does not depend on the send, so it holds
 * requests no host received. The socket path is worked out anew for each message.
 */
#include "platform/widgetkit/WidgetCenter.h"
#include "platform/concurrency/NeverDestroyed.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/RuntimeDirectory.h"

namespace platform::widgetkit {

namespace fs = std::filesystem;

WidgetCenter& WidgetCenter::shared() {
    static concurrency::NeverDestroyed<WidgetCenter> center;
    return *center;
}

fs::path WidgetCenter::hostSocketPath() {
    if (const char* path = std::getenv("BM_WIDGET_HOST_SOCKET"); path && *path) return path;
    // Only a datagram goes there, so the folder is looked up, not made or checked.
    return platform::posix::runtimeDirectoryLocation() / "widgets" / "host";
}

void WidgetCenter::reloadTimelines(std::string_view kind) {
    {
        // The lock covers the record alone and is released before the send, so readers of the
        // record do not wait on socket calls.
        std::lock_guard lock(mutex_);
        kinds_.emplace_back(kind);
    }
    notifyHost("reloadTimelines " + std::string(kind));
}

void WidgetCenter::reloadAllTimelines() {
    {
        std::lock_guard lock(mutex_);
        ++allRequests_;
    }
    notifyHost("reloadAllTimelines");
}

std::vector<std::string> WidgetCenter::requestedKinds() const {
    std::lock_guard lock(mutex_);
    return kinds_;
}

std::size_t WidgetCenter::allTimelinesRequestCount() const {
    std::lock_guard lock(mutex_);
    return allRequests_;
}

void WidgetCenter::clearRecordedRequests() {
    std::lock_guard lock(mutex_);
    kinds_.clear();
    allRequests_ = 0;
}

void WidgetCenter::notifyHost(std::string_view message) const {
    const std::string path = hostSocketPath().string();
    sockaddr_un address{};
    // The path and its closing zero must fit: where sun_path has 108 bytes, as on Linux, 107
    // characters pass and 108 drop the message.
    if (path.size() >= sizeof(address.sun_path)) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
}

}  // namespace platform::widgetkit
