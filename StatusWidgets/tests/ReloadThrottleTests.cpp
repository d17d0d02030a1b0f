#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "StatusWidgets/ReloadThrottle.h"
#include "StatusWidgets/WidgetSharedStore.h"
#include "StatusWidgets/tests/StoreFolder.h"

namespace {

using namespace std::chrono_literals;
using Clock = ReloadThrottle::Clock;
using platform::concurrency::DispatchWorkItem;

// A throttle on a hand-moved clock whose trailing reloads are kept until the test runs them.
struct Harness {
    struct Scheduled {
        DispatchWorkItem item;
        Clock::duration delay;
    };

    Clock::time_point now = Clock::time_point(1h);  // any origin; only differences matter
    std::vector<Scheduled> scheduled;
    std::vector<Clock::time_point> reloads;
    ReloadThrottle throttle{[this] { return now; },
                            [this](const DispatchWorkItem& item, Clock::duration delay) {
                                scheduled.push_back({item, delay});
                            },
                            [this] { reloads.push_back(now); }};

    void advance(Clock::duration d) { now += d; }
};

TEST(ReloadThrottleTests, ABurstGivesOneReloadAtOnceAndOneTrailingReload) {
    Harness h;
    const Clock::time_point start = h.now;
    h.throttle.request(false);
    EXPECT_EQ(h.reloads, std::vector<Clock::time_point>{start});
    EXPECT_EQ(h.throttle.lastReload(), start);

    h.advance(500ms);
    h.throttle.request(false);
    ASSERT_EQ(h.scheduled.size(), 1u);
    EXPECT_EQ(h.scheduled[0].delay, 1500ms);
    EXPECT_TRUE(h.throttle.hasPendingReload());
    EXPECT_EQ(h.throttle.lastReload(), start);  // deferring leaves it alone

    h.advance(500ms);
    h.throttle.request(false);  // covered by the pending one
    EXPECT_EQ(h.scheduled.size(), 1u);
    EXPECT_EQ(h.reloads.size(), 1u);

    h.advance(1000ms);
    h.scheduled[0].item.perform();
    EXPECT_EQ(h.reloads.size(), 2u);
    EXPECT_EQ(h.throttle.lastReload(), start + 2000ms);
    EXPECT_FALSE(h.throttle.hasPendingReload());

    // The trailing reload counts as a reload: the next request soon after is deferred again.
    h.advance(100ms);
    h.throttle.request(false);
    ASSERT_EQ(h.scheduled.size(), 2u);
    EXPECT_EQ(h.scheduled[1].delay, 1900ms);
}

TEST(ReloadThrottleTests, RequestsTwoSecondsApartReloadAtOnce) {
    Harness h;
    h.throttle.request(false);
    h.advance(2s);
    h.throttle.request(false);
    h.advance(3s);
    h.throttle.request(false);
    EXPECT_EQ(h.reloads.size(), 3u);
    EXPECT_TRUE(h.scheduled.empty());
}

TEST(ReloadThrottleTests, AForcedRequestCancelsThePendingReloadAndReloadsAtOnce) {
    Harness h;
    h.throttle.request(false);
    h.advance(300ms);
    h.throttle.request(false);
    ASSERT_EQ(h.scheduled.size(), 1u);

    h.advance(100ms);
    h.throttle.request(true);
    EXPECT_EQ(h.reloads.size(), 2u);
    EXPECT_FALSE(h.throttle.hasPendingReload());
    EXPECT_TRUE(h.scheduled[0].item.isCancelled());
    h.scheduled[0].item.perform();  // the queue would still call it: it does nothing
    EXPECT_EQ(h.reloads.size(), 2u);

    // Forced requests are never throttled, and they restart the interval.
    h.throttle.request(true);
    EXPECT_EQ(h.reloads.size(), 3u);
    h.advance(1s);
    h.throttle.request(false);
    ASSERT_EQ(h.scheduled.size(), 2u);
    EXPECT_EQ(h.scheduled[1].delay, 1s);
}

// The process's throttle on the real clock and the utility queue, seen from a widget host.
TEST(ReloadThrottleTests, TheStoreTellsTheWidgetHostOnceNowAndOnceLater) {
    statuswidgets::testing::StoreFolder folder;
    const std::string path = (folder.root() / "host").string();
    ::setenv("BM_WIDGET_HOST_SOCKET", path.c_str(), 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    auto receive = [&] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) return std::string("<nothing>");
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    };

    // Let any trailing reload of earlier tests run out first.
    WidgetSharedStore::requestTimelineReload(true);
    EXPECT_EQ(receive(), "reloadTimelines brindlemesh.ios.widget.status");
    WidgetSharedStore::requestTimelineReload(false);
    WidgetSharedStore::requestTimelineReload(false);
    EXPECT_TRUE(WidgetSharedStore::reloadThrottle().hasPendingReload());
    EXPECT_EQ(receive(), "reloadTimelines brindlemesh.ios.widget.status");
    EXPECT_FALSE(WidgetSharedStore::reloadThrottle().hasPendingReload());
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    ::close(fd);
}

}  // namespace
