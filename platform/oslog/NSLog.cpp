/*
 * Prints a message to standard error, then passes it to the current log backend unless that
 * backend prints there itself.
 */
#include "platform/oslog/NSLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/oslog/LogBackend.h"
#include "platform/oslog/StderrBackend.h"

namespace platform::oslog {

void NSLog(std::string_view message) {
    // The prefix ends in "]", so inserting one place before its end turns "name[12]" into
    // "name[12:34]".
    std::string line = standardErrorPrefix();
    // NSLog names the thread too: "name[pid:tid]".
    line.insert(line.size() - 1, ":" + std::to_string(static_cast<long>(::syscall(SYS_gettid))));
    line += " ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    auto backend = currentBackend();
    if (!backend->writesToStandardError())
        backend->write(LogEntry{"", "", OSLogType::default_, std::string(message)});
}

}  // namespace platform::oslog
