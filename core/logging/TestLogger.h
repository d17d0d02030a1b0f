#pragma once

#include <filesystem>
#include <string>

#include "platform/concurrency/DispatchQueue.h"
#include "platform/foundation/formatters/DateFormatter.h"

// Appends time-stamped lines to a file, off the caller's thread: for test runs that want a
// transcript of what was logged. Not a LogSink.
class TestLogger {
  public:
    explicit TestLogger(std::filesystem::path fileURL);

    // Queues the line "<yyyy-MM-dd HH:mm:ss.SSS> <message>"; write failures are dropped.
    void log(std::string message);
    // Returns once every line queued before has been written.
    void flush();

  private:
    platform::concurrency::DispatchQueue queue;
    std::filesystem::path fileURL;
    platform::foundation::DateFormatter df;
};
