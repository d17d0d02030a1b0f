// Writes one line per level and tag given on the command line, the way the programs log.
//   bm-logdemo [--nslog TEXT] [LEVEL TAG|- MESSAGE]...
#include <cstring>
#include <string>

#include "core/logging/BMLog.h"
#include "platform/oslog/NSLog.h"

int main(int argc, char** argv) {
    LogSink& log = BMLog::shared();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nslog") == 0 && i + 1 < argc) {
            platform::oslog::NSLog(argv[++i]);
            continue;
        }
        if (i + 2 >= argc) return 2;
        const std::string level = argv[i];
        const std::optional<LogTag> tag = logTagFromRawValue(argv[i + 1]);
        const std::string message = argv[i + 2];
        i += 2;
        if (level == "info")
            log.info(message, tag);
        else if (level == "debug")
            log.debug(message, tag);
        else if (level == "error")
            log.error(message, tag);
        else if (level == "fault")
            log.fault(message, tag);
        else
            return 2;
    }
    return 0;
}
