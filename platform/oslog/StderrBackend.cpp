/*
 * Formats log entries as single lines on standard error, each starting with local time, UTC
 * offset, program name and process id.
 */
#include "platform/oslog/StderrBackend.h"

#include <errno.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace platform::oslog {

std::string standardErrorPrefix() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[64];
    char zone[8];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    char buffer[160];
    // The microseconds are padded to six digits, so 42 prints as ".000042" and not ".42". snprintf
    // cuts the prefix at 159 characters if the program name is very long.
    std::snprintf(buffer, sizeof buffer, "%s.%06ld%s %s[%d]", stamp, static_cast<long>(now.tv_usec),
                  zone, program_invocation_short_name, static_cast<int>(getpid()));
    return buffer;
}

void StderrBackend::write(const LogEntry& entry) {
    std::string line = standardErrorPrefix();
    line += " <";
    line += name(entry.type);
    line += "> ";
    // One non-empty part is enough for the bracket, so a category alone prints as "[:Cat]".
    if (!entry.subsystem.empty() || !entry.category.empty()) {
        line += "[";
        line += entry.subsystem;
        line += ":";
        line += entry.category;
        line += "] ";
    }
    line += entry.message;
    line += '\n';
    // One write per line so lines of several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform::oslog
