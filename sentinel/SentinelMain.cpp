#include "sentinel/SentinelMain.h"

#include <signal.h>

#include <boost/asio/signal_set.hpp>
#include <exception>
#include <memory>

#include "core/logging/BMLog.h"
#include "platform/concurrency/Runtime.h"
#include "platform/oslog/NSLog.h"
#include "platform/xpc/Listener.h"
#include "sentinel/BundleCheck.h"
#include "sentinel/SentinelDelegate.h"

std::string sentinelServiceName;

int sentinelMain() {
    sentinelServiceName = "brindlemesh.nwk.indie.bmsentineld";
    auto delegate = std::make_shared<SentinelDelegate>();
    auto listener = std::make_unique<platform::xpc::Listener>(
        sentinelServiceName, platform::xpc::ConnectionOptions::privileged);
    listener->setDelegate(delegate);
    listener->setConnectionCodeSigningRequirement(kSentinelRequirement);
    platform::oslog::NSLog("calling activate()");
    try {
        listener->activate();
    } catch (const std::exception& e) {
        // Without its socket the daemon is useless; exit so the service manager retries.
        BMLog::shared().error(std::string("cannot listen: ") + e.what(), LogTag::sentinel);
        listener.reset();
        platform::concurrency::shutdown();
        return 1;
    }
    // The service manager stops the daemon with SIGTERM; leave the run loop and exit cleanly.
    boost::asio::signal_set stopSignals(platform::concurrency::mainContext(), SIGTERM, SIGINT);
    stopSignals.async_wait([](const boost::system::error_code& ec, int) {
        if (!ec) platform::concurrency::stopMain();
    });
    platform::concurrency::runMain();
    // The listener invalidates its connections; then no pool thread runs while the delegate and
    // the process's objects go away.
    listener.reset();
    platform::concurrency::shutdown();
    BundleCheck::stop();
    delegate.reset();
    return 0;
}
