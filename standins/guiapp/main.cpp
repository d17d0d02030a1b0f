// Stands in for the Brindlemesh GUI app where the restart daemon is concerned: it connects to the
// daemon, tells it the restart settings and stays connected until it is stopped.
//   Brindlemesh [--no-auto-restart]
// The bundle path and the user it tells the daemon are its own (its bundle, its effective user),
// never taken from whoever starts it: the app is signed, and a signed app that relays another's
// choice would lend that choice its signature.
// With --widget-queue first it plays the app's part for the status widget instead
// (WidgetQueueMode.h).
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/concurrency/Runtime.h"
#include "platform/foundation/bundle/Bundle.h"
#include "standins/guiapp/SentinelClient.h"
#include "standins/guiapp/WidgetQueueMode.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string currentUserName() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--widget-queue") == 0) {
        const int status = runWidgetQueueMode(std::vector<std::string>(argv + 2, argv + argc));
        platform::concurrency::shutdown();
        return status;
    }

    bool enabled = true;
    const std::string bundlePath = platform::foundation::Bundle::main().bundlePath().string();
    const std::string userName = currentUserName();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-auto-restart")
            enabled = false;
        else {
            std::fprintf(stderr, "usage: %s [--no-auto-restart]\n", argv[0]);
            return 2;
        }
    }

    SentinelClient sentinel;
    sentinel.connection()->setInterruptionHandler([] { say("sentinel: interrupted"); });
    sentinel.connection()->setInvalidationHandler([] { say("sentinel: invalidated"); });
    sentinel.setAutoRestart(enabled, bundlePath, userName, [](std::string error) {
        say(error.empty() ? "sentinel: configured" : "sentinel: error " + error);
    });

    boost::asio::signal_set stopSignals(platform::concurrency::mainContext(), SIGTERM, SIGINT);
    stopSignals.async_wait([](const boost::system::error_code& ec, int) {
        if (!ec) platform::concurrency::stopMain();
    });
    platform::concurrency::runMain();
    // No handler of the connection may run on a pool thread once main has returned.
    sentinel.connection()->invalidate();
    platform::concurrency::shutdown();
    return 0;
}
