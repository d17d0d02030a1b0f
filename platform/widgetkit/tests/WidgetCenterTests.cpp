#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/widgetkit/WidgetCenter.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::widgetkit::WidgetCenter;

// A widget host's socket in a fresh temporary folder, named through BM_WIDGET_HOST_SOCKET.
class HostSocket {
  public:
    // Publishes the path without creating a socket there, so a test sees an absent host until it
    // calls listen().
    HostSocket() {
        path_ = dir_ / "host";
        ::setenv("BM_WIDGET_HOST_SOCKET", path_.c_str(), 1);
    }
    ~HostSocket() {
        if (fd_ >= 0) ::close(fd_);
        ::unsetenv("BM_WIDGET_HOST_SOCKET");
    }
    void listen() {
        // Datagrams keep message boundaries, so one receive() returns exactly one request.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        // A fatal assertion leaves listen() alone; the calling test still runs on.
        ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    // The next datagram, or "" when none comes within a generous wait.
    std::string receive() {
        // Waits up to 10000 ms, so a lost request shows up as a failed comparison and not as a
        // hang.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return {};
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    // A zero timeout makes poll return at once, so this tells whether a datagram is queued right
    // now.
    bool pending() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

  private:
    // Declared before dir_, which is initialised from it.
    bmtest::TemporaryDirectory temp_{"bm-widgetcenter"};
    fs::path dir_ = temp_.path();
    fs::path path_;
    int fd_ = -1;
};

TEST(WidgetCenterTests, RecordsRequestsAndTellsARunningHost) {
    HostSocket host;
    host.listen();
    WidgetCenter& center = WidgetCenter::shared();
    // The shared instance keeps its record between tests, so earlier requests would otherwise be
    // counted here.
    center.clearRecordedRequests();

    center.reloadTimelines("brindlemesh.ios.widget.status");
    center.reloadAllTimelines();
    center.reloadTimelines("other.kind");

    EXPECT_EQ(host.receive(), "reloadTimelines brindlemesh.ios.widget.status");
    EXPECT_EQ(host.receive(), "reloadAllTimelines");
    EXPECT_EQ(host.receive(), "reloadTimelines other.kind");
    // The request for all timelines adds no kind to this list; it has its own count.
    EXPECT_EQ(center.requestedKinds(),
              (std::vector<std::string>{"brindlemesh.ios.widget.status", "other.kind"}));
    EXPECT_EQ(center.allTimelinesRequestCount(), 1u);
    // The three requests were read above, so a fourth datagram would mean something was sent
    // twice.
    EXPECT_FALSE(host.pending());
}

TEST(WidgetCenterTests, WithoutAHostRequestsAreStillRecorded) {
    HostSocket host;  // nobody bound the socket
    WidgetCenter& center = WidgetCenter::shared();
    center.clearRecordedRequests();
    center.reloadTimelines("brindlemesh.ios.widget.status");
    center.reloadTimelines("brindlemesh.ios.widget.status");
    // The same kind asked for twice counts twice: the record doesn't merge duplicates.
    EXPECT_EQ(center.requestedKinds().size(), 2u);
}

TEST(WidgetCenterTests, HostSocketPathFollowsTheOverrideThenTheRuntimeDirectory) {
    ::setenv("BM_WIDGET_HOST_SOCKET", "/some/where/host", 1);
    EXPECT_EQ(WidgetCenter::hostSocketPath(), "/some/where/host");
    ::unsetenv("BM_WIDGET_HOST_SOCKET");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because later changes to the environment may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(WidgetCenter::hostSocketPath(), "/run/user/4242/brindlemesh/widgets/host");
    ::unsetenv("XDG_RUNTIME_DIR");
    // With neither variable set, the path falls back to a folder under /tmp that carries the user
    // id.
    EXPECT_EQ(WidgetCenter::hostSocketPath(),
              fs::path("/tmp") / ("brindlemesh-" + std::to_string(::getuid())) / "widgets/host");
    if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
