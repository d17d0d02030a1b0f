/*
 * Formats each line on the calling thread and leaves the file work to a queue, whose order is the
 * order of the lines in the file.
 */
#include "core/logging/TestLogger.h"

#include <fstream>
#include <future>

#include "platform/foundation/formatters/Date.h"

TestLogger::TestLogger(std::filesystem::path url) : queue("TestLogger"), fileURL(std::move(url)) {
    df.setDateFormat("yyyy-MM-dd HH:mm:ss.SSS");
}

void TestLogger::log(std::string message) {
    // The time is taken now, not when the queue gets to the line.
    std::string line =
        df.string(platform::foundation::Date::now()) + " " + std::move(message) + "\n";
    // Path and text are captured by value, so the job needs nothing from the logger.
    queue.async([path = fileURL, line = std::move(line)] {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << line;
    });
}

void TestLogger::flush() {
    std::promise<void> done;
    queue.async([&done] { done.set_value(); });
    done.get_future().wait();
}
