#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "platform/concurrency/DispatchWorkItem.h"

namespace platform::concurrency {

// Quality-of-service classes of the global queues. They are accepted and ignored: every
// global queue is the shared pool.
enum class QoS { userInteractive, userInitiated, default_, utility, background, unspecified };

// A dispatch queue: the main queue (the main actor), a global queue (the shared pool, work runs
// concurrently) or a serial queue of its own (a strand on the pool, work runs one at a time in
// the order it was submitted). Copies refer to the same queue. Work that throws is reported on
// standard error as "dispatched work failed: <what>" and the queue carries on.
class DispatchQueue {
  public:
    static DispatchQueue main();
    static DispatchQueue global(QoS qos = QoS::default_);
    // A new serial queue.
    explicit DispatchQueue(std::string label);

    const std::string& label() const { return label_; }
    // So that coroutines can hop onto the queue.
    boost::asio::any_io_executor executor() const { return executor_; }

    void async(std::function<void()> work) const;
    void async(const DispatchWorkItem& item) const;
    // Runs the work once `delay` has passed; on a serial queue, work that falls due at
    // different times runs in the order it falls due.
    void asyncAfter(std::chrono::steady_clock::duration delay, std::function<void()> work) const;
    void asyncAfter(std::chrono::steady_clock::duration delay, const DispatchWorkItem& item) const;

  private:
    DispatchQueue(std::string label, boost::asio::any_io_executor executor);

    std::string label_;
    boost::asio::any_io_executor executor_;
};

}  // namespace platform::concurrency
