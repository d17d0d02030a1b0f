#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Continuation.h"
#include "platform/extensionkit/NSExtensionContext.h"
#include "platform/ui/observable/Signal.h"
#include "share/headless/HeadlessOptions.h"
#include "share/manager/SkiffManager.h"

// The share sheet without its views: runs a manager for a share request, prints each part of
// the view model as a JSON line whenever it changed (once per batch of changes, as the view
// layer re-renders once per batch), and plays the user's part: searches, then a tap on the
// named device's row. Lives on the main actor.
class HeadlessSheet {
  public:
    explicit HeadlessSheet(std::ostream& out) : out_(out) {}
    HeadlessSheet(const HeadlessSheet&) = delete;
    HeadlessSheet& operator=(const HeadlessSheet&) = delete;

    // The whole run; the result is the exit status: 0 when the set-up completed and the send,
    // if asked for, delivered at least one file; 1 otherwise.
    boost::asio::awaitable<int> run(
        HeadlessOptions options,
        std::shared_ptr<platform::extensionkit::NSExtensionContext> context);

    // Lets go of the network extension: its connections are invalidated, so no reply arrives
    // once the program is shutting down. Call it after the run, on the main thread.
    void close();

    // One line on the error stream's behalf, as JSON: {"error": "…"}.
    void printError(const std::string& message);

  private:
    struct Waiter {
        std::function<bool()> done;
        platform::concurrency::Continuation<void> continuation;
    };

    void observe(platform::ui::ObservableObject& object);
    void scheduleFlush();
    // Prints what changed since the last flush and wakes the waiters whose condition holds.
    void flush();
    void print(const std::string& key, const nlohmann::ordered_json& line);
    // Returns once `done` holds after a flush (at once when it holds already).
    boost::asio::awaitable<void> waitUntil(std::function<bool()> done);
    // Returns after the next flush: everything changed until now has been printed.
    boost::asio::awaitable<void> settle();
    boost::asio::awaitable<int> send(const std::string& deviceName);

    std::ostream& out_;
    std::shared_ptr<SkiffManager> manager_;
    std::shared_ptr<SkiffSender> sender_;
    std::string sendDevice_;
    std::vector<platform::ui::ScopedConnection> connections_;
    std::map<std::string, std::string> printed_;
    std::vector<Waiter> waiters_;
    bool flushScheduled_ = false;
};
