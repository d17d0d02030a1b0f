// bm-netext: the network extension and its backend on one machine, for tests and demos. Serves
// the network extension's XPC service and the LocalAPI on 127.0.0.1, then prints
//   bm-netext: listening xpc=<service> localapi=127.0.0.1:<port>
//   bm-netext: socket <path of the service's socket>
//   bm-netext: inbox <folder where uploads land>
// on standard output (scripts and tests read the first line) and runs until SIGTERM or SIGINT.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/concurrency/Runtime.h"
#include "standins/netext/Crewnet.h"
#include "standins/netext/LocalAPIRoutes.h"
#include "standins/netext/LocalAPIServer.h"
#include "standins/netext/LocalAPIToken.h"
#include "standins/netext/NetExtService.h"
#include "standins/netext/NetextOptions.h"

namespace concurrency = platform::concurrency;

int main(int argc, char** argv) {
    NetextOptions options;
    Crewnet crewnet = Crewnet::demo();
    try {
        options = NetextOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(NetextOptions::usage(), stdout);
            return 0;
        }
        if (options.printDemo) {
            std::printf("%s\n", crewnet.toJSON().dump(2).c_str());
            return 0;
        }
        if (options.crewnetFile) crewnet = Crewnet::load(*options.crewnetFile);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "bm-netext: %s\n%s", e.what(), NetextOptions::usage());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bm-netext: %s\n", e.what());
        return 2;
    }

    if (options.exitWithParent) {
        const pid_t parent = getppid();
        // Bound to the thread that started us, which for our tests is their main thread.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) return 0;  // it ended before we asked
    }

    FaultPlan faults = crewnet.faults();
    faults.merge(options.faults);
    std::string token = makeLocalAPIToken();
    auto routes = std::make_shared<const LocalAPIRoutes>(crewnet, faults, options.inboxRoot, token,
                                                         options.version);
    LocalAPIServer server(concurrency::mainExecutor(), routes);
    std::unique_ptr<NetExtService> service;
    try {
        server.start();
        service = std::make_unique<NetExtService>(
            options.serviceName, std::to_string(server.port()), token, faults.answerXPC);
        service->activate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bm-netext: cannot start: %s\n", e.what());
        service.reset();
        concurrency::shutdown();
        return 1;
    }

    boost::asio::signal_set stopSignals(concurrency::mainContext(), SIGTERM, SIGINT);
    stopSignals.async_wait([](const boost::system::error_code& ec, int) {
        if (!ec) concurrency::stopMain();
    });
    std::printf("bm-netext: listening xpc=%s localapi=127.0.0.1:%u\n", options.serviceName.c_str(),
                unsigned(server.port()));
    std::printf("bm-netext: socket %s\n", service->socketPath().c_str());
    std::printf("bm-netext: inbox %s\n", options.inboxRoot.c_str());
    std::fflush(stdout);
    concurrency::runMain();
    // The listener goes first (it invalidates its connections), then the pool is stopped and
    // joined while the routes and the server still exist.
    service.reset();
    concurrency::shutdown();
    return 0;
}
