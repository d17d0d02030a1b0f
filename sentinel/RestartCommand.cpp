/*
 * Runs a child process and turns its exit or its time-out into one callback. A shared Run holds
 * the process, the exit watch, the timer and the callback; the pending handlers keep it alive
 * through the pointer they capture, and they run on its strand, so its state needs no lock.
 * Whichever handler reports first decides the result.
 */
#include "sentinel/RestartCommand.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <exception>
#include <memory>

#include "platform/concurrency/Runtime.h"
#include "platform/process/Process.h"

namespace asio = boost::asio;

namespace {

struct Run {
    explicit Run(asio::io_context& pool)
        : strand(asio::make_strand(pool)), exited(strand), timer(strand) {}

    asio::strand<platform::concurrency::PoolExecutor> strand;
    platform::process::Process process;
    asio::posix::stream_descriptor exited;
    asio::steady_timer timer;
    std::function<void(bool)> done;
    bool reported = false;

    void report(bool succeeded) {
        // After a time-out the killed child's exit still arrives here as a second report, which
        // must not reach the callback.
        if (reported) return;
        reported = true;
        // Moved out first, so that whatever the callback captured is released on return and not
        // held as long as the Run.
        auto callback = std::move(done);
        if (callback) callback(succeeded);
    }
};

// Reaps the child once its process descriptor says it has ended.
void awaitExit(const std::shared_ptr<Run>& run) {
    run->exited.async_wait(asio::posix::stream_descriptor::wait_read,
                           [run](const boost::system::error_code& ec) {
                               if (ec == asio::error::operation_aborted) return;
                               run->timer.cancel();
                               run->process.waitUntilExit();
                               run->report(run->process.terminationStatus() == 0);
                           });
}

}  // namespace

void runAndAwait(const std::filesystem::path& program, std::vector<std::string> arguments,
                 std::chrono::milliseconds timeout, std::function<void(bool)> done) {
    auto run = std::make_shared<Run>(platform::concurrency::sharedPool());
    run->done = std::move(done);
    run->process.setLaunchPath(program);
    run->process.setArguments(std::move(arguments));
    try {
        run->process.launch();
    } catch (const std::exception&) {
        run->report(false);
        return;
    }
    // Our own unreaped child: its PID cannot have been reused yet.
    const long pidfd = ::syscall(SYS_pidfd_open, run->process.processIdentifier(), 0);
    if (pidfd < 0) {
        // No process descriptors: this kernel is older than anything else here needs.
        run->process.waitUntilExit();
        run->report(run->process.terminationStatus() == 0);
        return;
    }
    // The descriptor now belongs to exited, which closes it when the Run is destroyed.
    run->exited.assign(static_cast<int>(pidfd));
    // Both waits are set up in one strand task, so a child that ends at once cannot have its
    // handler cancel the timer before the timer is armed.
    asio::post(run->strand, [run, timeout] {
        awaitExit(run);
        run->timer.expires_after(timeout);
        run->timer.async_wait([run](const boost::system::error_code& ec) {
            // Cancelling does not recall a timer handler that is already queued, so ec alone is
            // not enough.
            if (ec || run->reported) return;
            // Reaping and reporting happen in the same strand handler, so an unreported child is
            // still unreaped and its PID is still its own.
            run->process.sendSignal(SIGKILL);
            run->report(false);
            // The descriptor's wait goes on and reaps the killed child.
        });
    });
}
